// The FOSSIL operations over the door's Port, and the door's own rules on
// top: hang-up, remote-offline and the carrier watchdog.
#include "comm/caller_line.h"

#include <utility>

#include "comm/line_state.h"
#include "core/context.h"

namespace parlance {
namespace {

constexpr unsigned kHangUpMs = 1500;

}  // namespace

bool FossilInit(DoorContext& ctx, std::string* why) {
  std::unique_ptr<Port> port = ctx.platform.ports.OpenNamed(ctx.vars.PortNumber, ctx.vars.DropFileLine);
  if (!port || !port->Init()) {
    if (why) *why = port ? port->InitProblem() : ctx.platform.ports.OpenProblem();
    return false;
  }
  ctx.SetPort(std::move(port));
  return true;
}

void FossilDeinit(DoorContext& ctx) {
  ctx.port().FlushOutput();
  ctx.port().Deinit();
}

void FossilSetBaud(DoorContext& ctx, uint16_t baud) {
  // 0 is "speed not given": the line stays as the BBS left it. Otherwise the
  // line runs at the caller's real speed; a DOS driver's 3-bit line code
  // would have turned anything it could not name (57600) into 600 bit/s and
  // dropped a locked modem line.
  if (baud == 0) return;
  ctx.port().SetBaud(baud);
}

bool FossilCarrier(DoorContext& ctx) { return ctx.port().Carrier(); }

bool FossilCharReady(DoorContext& ctx) {
  return !LineStateOf(ctx).read_ahead.empty() || ctx.port().CharReady();
}

bool FossilBuffered(DoorContext& ctx) {
  return !LineStateOf(ctx).read_ahead.empty() || ctx.port().Buffered();
}

uint8_t FossilReceive(DoorContext& ctx) {
  std::string& ahead = LineStateOf(ctx).read_ahead;
  if (!ahead.empty()) {
    const uint8_t b = uint8_t(ahead.front());
    ahead.erase(0, 1);
    return b;
  }
  Port& port = ctx.port();
  // Waits on the line alone: keys typed meanwhile stay queued for later.
  while (!port.CharReady()) {
    if (!port.Carrier() || ctx.platform.waiter.TerminationRequested()) return 0;
    ctx.WaitForInput(WaitFor::kPort);
  }
  return port.Receive();
}

void FossilPurgeOutput(DoorContext& ctx) { ctx.port().PurgeOutput(); }

void FossilHangUp(DoorContext& ctx) {
  Port& port = ctx.port();
  // The last words reach the caller first, unless the line has stopped
  // taking bytes: then hanging up is not held up by them.
  if (port.PendingOutputFd() >= 0) port.PurgeOutput();
  else port.FlushOutput();
  port.SetDtr(false);
  // DTR stays low long enough for a modem to notice; a line without one (a
  // socket, a pseudo-terminal) is gone at once.
  if (port.HasDtr()) ctx.Delay(kHangUpMs);
  port.SetDtr(true);
}

bool RemoteOffline(DoorContext& ctx) { return ctx.caller.LocalMode || !FossilCarrier(ctx); }

void CheckTermination(DoorContext& ctx) {
  if (ctx.platform.waiter.TerminationRequested()) ctx.caller.Online = false;
}

void CheckCarrier(DoorContext& ctx) {
  CheckTermination(ctx);
  if (ctx.caller.LocalMode || FossilCarrier(ctx)) return;
  ctx.caller.Online = false;
  FossilHangUp(ctx);
}

}  // namespace parlance
