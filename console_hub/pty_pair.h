// A pseudo-terminal for a program whose terminal is at the far end of a
// relay (an attached console viewer's): the door keeps the master side to
// relay, the program gets the other side as its terminal.
#pragma once
#include <optional>

namespace parlance {

struct PtyPair {
  int master = -1;  // non-blocking, close-on-exec
  int slave = -1;   // close-on-exec, nobody's controlling terminal yet
};

// A new pair with the window size given; nullopt when none can be had.
std::optional<PtyPair> OpenPtyPair(int rows, int cols);
void SetPtySize(int master, int rows, int cols);

}  // namespace parlance
