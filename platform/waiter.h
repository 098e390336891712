// Blocks the door until the keyboard or the caller's line may have input, a
// termination signal arrived, or a timeout passed. Never spins.
#pragma once

namespace parlance {

class Keyboard;
class Port;

class Waiter {
 public:
  virtual ~Waiter() = default;
  // timeout_ms < 0 waits without a timeout.
  virtual void Wait(Keyboard& keyboard, Port& port, int timeout_ms) = 0;
  // SIGTERM or SIGHUP arrived: the run winds down as if the caller left.
  virtual bool TerminationRequested() = 0;
};

}  // namespace parlance
