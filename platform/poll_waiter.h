// The real Waiter: one poll() over the keyboard, the caller's line and a
// self-pipe that the termination signals write to. Owns the process's signal
// handling while it lives (one instance at a time).
#pragma once
#include "platform/waiter.h"

namespace parlance {

class PollWaiter final : public Waiter {
 public:
  // SIGTERM/SIGHUP request termination; SIGINT and SIGPIPE are caught and
  // dropped (Ctrl-C is a key, a dead line shows as a failed write); crash
  // signals hand the terminal back before the process dies.
  PollWaiter();
  ~PollWaiter() override;
  PollWaiter(const PollWaiter&) = delete;
  PollWaiter& operator=(const PollWaiter&) = delete;

  void Wait(Keyboard& keyboard, Port& port, int timeout_ms) override;
  bool TerminationRequested() override;

 private:
  int pipe_[2] = {-1, -1};
  int dead_keyboard_fd_ = -1;  // a hung-up terminal polls ready for ever
};

}  // namespace parlance
