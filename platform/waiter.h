// Blocks the door until what it waits for (the keyboard, the caller's line or
// both) may have input, a termination signal arrived, or a timeout passed.
// Never spins: a source not waited for never ends the wait.
#pragma once
#include <cstdint>

namespace parlance {

class Keyboard;
class Port;

enum class WaitFor : uint8_t { kKeyboard, kPort, kBoth };

// What a wait saw of each source, so that the looks right after it cost no
// system call for a source that had nothing. A source the wait did not
// look at counts as one that may have something.
struct Woken {
  bool keys = true;  // a key may be waiting
  bool line = true;  // a caller byte may be waiting
};

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Only the sources named by `what` are looked at; timeout_ms < 0 waits
  // without a timeout.
  virtual void Wait(WaitFor what, Keyboard& keyboard, Port& port, int timeout_ms) = 0;
  // What the latest Wait saw; everything, for a waiter that cannot tell.
  virtual Woken LastWoken() const { return {}; }
  // SIGTERM, SIGHUP or SIGQUIT arrived: the run winds down as if the caller
  // left.
  virtual bool TerminationRequested() = 0;
};

}  // namespace parlance
