// The door context: wiring of the model, emulator and platform services.
#include "core/context.h"

namespace parlance {

DoorContext::DoorContext(Platform p)
    : emulator(console), platform(p), port_(std::make_unique<NullPort>()) {
  // BEL for the caller is a two-tone chirp on the operator's speaker.
  emulator.SetChirp([this] {
    platform.speaker.Tone(800);
    Delay(50);
    platform.speaker.Tone(1600);
    Delay(50);
    platform.speaker.NoTone();
  });
}

void DoorContext::SetPort(std::unique_ptr<Port> port) {
  port_ = port ? std::move(port) : std::make_unique<NullPort>();
}

void DoorContext::Present() { platform.display.Present(console); }

void DoorContext::Delay(unsigned ms) {
  Present();
  platform.clock.Sleep(ms);
}

void DoorContext::WaitForInput(WaitFor what, int max_block_ms) {
  Present();
  int timeout = max_block_ms;
  if (what != WaitFor::kKeyboard && port_->NeedsCarrierPolling() &&
      (timeout < 0 || timeout > kCarrierPollMs))
    timeout = kCarrierPollMs;
  platform.waiter.Wait(what, platform.keyboard, *port_, timeout);
}

void DoorContext::LocalLine(std::string_view text) {
  console.WriteLn(text);
  if (!platform.display.Active()) {
    platform.display.PrintLine(text);
    // The line rang its bells already; the screen must not ring them again.
    console.TakeBells();
  }
}

}  // namespace parlance
