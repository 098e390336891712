// Opening a pseudo-terminal pair and sizing it.
#include "console_hub/pty_pair.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace parlance {

// Builds a terminal pair by opening the master, unlocking and opening its other side by name, and
// setting the size before the caller receives and owns both descriptors; a failure after the first
// open closes the master.
std::optional<PtyPair> OpenPtyPair(int rows, int cols) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0) return std::nullopt;
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    close(master);
    return std::nullopt;
  }
  const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    close(master);
    return std::nullopt;
  }
  SetPtySize(master, rows, cols);
  return PtyPair{master, slave};
}

void SetPtySize(int master, int rows, int cols) {
  winsize ws{};
  ws.ws_row = (unsigned short)(rows);
  ws.ws_col = (unsigned short)(cols);
  // A changed size makes the kernel send SIGWINCH to the terminal's foreground process group.
  ioctl(master, TIOCSWINSZ, &ws);
}

}  // namespace parlance
