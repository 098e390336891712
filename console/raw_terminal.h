// The user's terminal in raw mode for attach and watch, handed back as it
// was found when the object goes, and on the signals that end the program.
#pragma once
#include <termios.h>

namespace parlance::console {

class RawTerminal {
 public:
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  bool Ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = false;
  termios saved_{};
};

// SIGTERM, SIGHUP, SIGINT, SIGQUIT and SIGWINCH write their number to a
// pipe; returns its read end. The program's loops poll it and end cleanly.
int SignalPipe();

}  // namespace parlance::console
