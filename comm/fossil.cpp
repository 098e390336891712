// The FOSSIL operations over the door's Port, and the door's own rules on
// top: hang-up, remote-offline and the carrier watchdog.
#include "comm/fossil.h"

#include "door/context.h"

namespace parlance {
namespace {

constexpr unsigned kHangUpMs = 1500;

// The speed a line code selects: bits 7-5 as the FOSSIL standard numbers
// them (000 is 19200, 001 38400, then 300 doubling up to 9600).
uint16_t CodeSpeed(uint8_t code) {
  static constexpr uint16_t kSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
  return kSpeeds[code >> 5];
}

// Waits on the line alone: keys typed meanwhile stay queued for later.
class NoKeys final : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  uint8_t ReadKey() override { return 0; }
  int Fd() const override { return -1; }
};

}  // namespace

uint8_t FossilBaudCode(uint16_t baud) {
  switch (baud) {
    case 300: return 0x43;
    case 600: return 0x63;
    case 1200: return 0x83;
    case 2400: return 0xA3;
    case 4800: return 0xC3;
    case 9600: return 0xE3;
    case 19200: return 0x03;
    case 38400: return 0x23;
    default: return 0x63;
  }
}

bool FossilInit(DoorContext& ctx) {
  std::unique_ptr<Port> port = ctx.platform.ports.Open(ctx.vars.PortNumber);
  if (!port || !port->Init()) return false;
  ctx.SetPort(std::move(port));
  return true;
}

void FossilDeinit(DoorContext& ctx) { ctx.port().Deinit(); }

void FossilSetBaud(DoorContext& ctx, uint16_t baud) {
  // 0 is "speed not given": the line stays as the BBS left it. Otherwise the
  // line gets the speed its code stands for, so a speed outside the table
  // runs at 600 bit/s as the driver would have set it.
  if (baud == 0) return;
  ctx.port().SetBaud(CodeSpeed(FossilBaudCode(baud)));
}

bool FossilCarrier(DoorContext& ctx) { return ctx.port().Carrier(); }

bool FossilCharReady(DoorContext& ctx) { return ctx.port().CharReady(); }

uint8_t FossilReceive(DoorContext& ctx) {
  Port& port = ctx.port();
  NoKeys no_keys;
  while (!port.CharReady()) {
    if (!port.Carrier() || ctx.platform.waiter.TerminationRequested()) return 0;
    ctx.platform.waiter.Wait(no_keys, port, port.NeedsCarrierPolling() ? kCarrierPollMs : -1);
  }
  return port.Receive();
}

void FossilPurgeOutput(DoorContext& ctx) { ctx.port().PurgeOutput(); }

void FossilHangUp(DoorContext& ctx) {
  ctx.port().SetDtr(false);
  ctx.Delay(kHangUpMs);
  ctx.port().SetDtr(true);
}

bool RemoteOffline(DoorContext& ctx) { return ctx.caller.LocalMode || !FossilCarrier(ctx); }

void CheckCarrier(DoorContext& ctx) {
  // SIGTERM or SIGHUP ends the run the way a lost caller does.
  if (ctx.platform.waiter.TerminationRequested()) ctx.caller.Online = false;
  if (ctx.caller.LocalMode || FossilCarrier(ctx)) return;
  ctx.caller.Online = false;
  FossilHangUp(ctx);
}

}  // namespace parlance
