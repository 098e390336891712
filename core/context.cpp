// The door context: wiring of the model, emulator and platform services.
#include "core/context.h"

#include <utility>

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
  // Each frame of an exploding window is shown as it is drawn.
  windows.SetFrameHook([this](const WindowRect&) { Present(); });
}

void DoorContext::SetPort(std::unique_ptr<Port> port) {
  port_ = port ? std::move(port) : std::make_unique<NullPort>();
  // A line that stops taking bytes is a wait like any other: the operator
  // sees what was drawn so far (a whole run, a little ahead of the caller),
  // at the pace of long output: a caller who reads slowly stalls the line
  // at every run, and a picture at each would cost more than the output.
  port_->SetBlockedWriteHook([this, shown = int64_t(-kPresentBehindMs)]() mutable {
    const int64_t now = platform.clock.MonotonicMs();
    if (now - shown < OutputPresentEveryMs()) return;
    shown = now;
    Present();
  });
  port_->SetOperatorKeyboard(&platform.keyboard);
}

std::unique_ptr<Port> DoorContext::TakePort() {
  return std::exchange(port_, std::make_unique<NullPort>());
}

void DoorContext::Present() { platform.display.Present(console); }

int64_t DoorContext::OutputPresentEveryMs() const {
  return port_->Behind() ? kPresentBehindMs : kPresentEveryMs;
}

void DoorContext::Delay(unsigned ms) {
  // What the line takes goes out first; a caller who stops reading does not
  // stretch the delay.
  port_->SendPending();
  Present();
  // A sleep that ends early has something to show (a viewer came during a
  // tone): it is shown, and the rest of the time slept.
  const int64_t until = platform.clock.MonotonicMs() + ms;
  for (int64_t left = ms; left > 0 && !platform.waiter.TerminationRequested();
       left = until - platform.clock.MonotonicMs()) {
    platform.clock.Sleep(unsigned(left));
    if (until - platform.clock.MonotonicMs() > 0) Present();
  }
}

void DoorContext::WaitForInput(WaitFor what, int max_block_ms) {
  // What the door queued for the caller goes out before it waits, as far as
  // the line takes it; the rest goes as the line makes room, while the wait
  // serves the operator.
  port_->SendPending();
  Present();
  int timeout = max_block_ms;
  if (what != WaitFor::kKeyboard && port_->NeedsCarrierPolling() &&
      (timeout < 0 || timeout > kCarrierPollMs))
    timeout = kCarrierPollMs;
  // A line that takes nothing is lost at the end of its stall limit.
  const int stall_left = port_->StallLeftMs();
  if (stall_left >= 0 && (timeout < 0 || timeout > stall_left)) timeout = stall_left;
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

void DoorContext::LocalWarning(std::string_view text) {
  console.WriteLn(text);
  platform.display.PrintWarning(text);
  if (!platform.display.Active()) console.TakeBells();
}

}  // namespace parlance
