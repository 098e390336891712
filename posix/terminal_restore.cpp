// Static state for restoring the terminal from a signal handler or at exit.
#include "posix/terminal_restore.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace parlance {
namespace {

struct RestoreState {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  termios saved{};
  char reset[128] = {};
  size_t reset_len = 0;
};
RestoreState g_restore;

}  // namespace

void ArmTerminalRestore(int fd, const termios& saved, std::string_view reset_bytes) {
  g_restore.armed = 0;
  g_restore.fd = fd;
  g_restore.saved = saved;
  g_restore.reset_len = reset_bytes.size() < sizeof g_restore.reset ? reset_bytes.size()
                                                                    : sizeof g_restore.reset;
  std::memcpy(g_restore.reset, reset_bytes.data(), g_restore.reset_len);
  g_restore.armed = 1;
}

void DisarmTerminalRestore() { g_restore.armed = 0; }

void RestoreTerminalNow() {
  if (!g_restore.armed) return;
  g_restore.armed = 0;
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
  const char* p = g_restore.reset;
  size_t left = g_restore.reset_len;
  while (left > 0) {
    const ssize_t n = write(g_restore.fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= size_t(n);
  }
}

}  // namespace parlance
