// The real Waiter: one poll() over the keyboard, the caller's line and the
// self-pipes that the termination signals and a resume after a stop write
// to. Owns the process's signal handling while it lives (one at a time).
#pragma once
#include "platform/waiter.h"

namespace parlance {

class PollWaiter final : public Waiter {
 public:
  // SIGTERM/SIGHUP/SIGQUIT request termination; SIGINT, SIGPIPE and
  // SIGWINCH are caught and dropped (Ctrl-C is a key, a dead line shows as
  // a failed write, a new size is read at the next picture); crash signals and every other signal that would end the process
  // hand the terminal back before it dies. SIGTSTP hands the terminal back
  // while the door is stopped and takes it again when it goes on. Signals
  // found ignored among the latter two kinds stay ignored.
  PollWaiter();
  ~PollWaiter() override;
  PollWaiter(const PollWaiter&) = delete;
  PollWaiter& operator=(const PollWaiter&) = delete;

  void Wait(WaitFor what, Keyboard& keyboard, Port& port, int timeout_ms) override;
  bool TerminationRequested() override;
  Woken LastWoken() const override { return woken_; }

 private:
  int pipe_[2] = {-1, -1};
  int resumed_[2] = {-1, -1};  // a byte each time a stop hands the terminal back
  int dead_keyboard_fd_ = -1;  // a hung-up terminal polls ready for ever
  // A wait has returned since termination was requested; later waits block
  // on their sources alone, for a short while at most, so a loop that waits
  // on can neither spin nor keep the run from ending.
  bool termination_reported_ = false;
  Woken woken_;
};

// Readable from the first termination signal on, and for good, while a
// PollWaiter lives; -1 without one. The platform's other blocking calls (a
// stalled write, a delay) poll it beside what they wait for.
int TerminationFd();

}  // namespace parlance
