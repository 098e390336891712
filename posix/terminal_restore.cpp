// Static state for restoring the terminal and removing the door's files
// from a signal handler or at exit.
#include "posix/terminal_restore.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace parlance {
namespace {

// RestoreTerminalNow uses the other fields only while armed is nonzero, so ArmTerminalRestore
// clears it before changing them and sets it again last.
struct RestoreState {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  termios saved{};
  char reset[128] = {};
  size_t reset_len = 0;
};
RestoreState g_restore;

// The path is a fixed array, so removal needs no allocation; set is nonzero only while path holds
// a whole NUL-terminated name.
struct DoorFileSlot {
  volatile sig_atomic_t set = 0;
  char path[PATH_MAX] = {};
};
DoorFileSlot g_files[2];

}  // namespace

void ArmTerminalRestore(int fd, const termios& saved, std::string_view reset_bytes) {
  g_restore.armed = 0;
  g_restore.fd = fd;
  g_restore.saved = saved;
  g_restore.reset_len = reset_bytes.size() < sizeof g_restore.reset ? reset_bytes.size()
                                                                    : sizeof g_restore.reset;
  if (g_restore.reset_len > 0) std::memcpy(g_restore.reset, reset_bytes.data(), g_restore.reset_len);
  g_restore.armed = 1;
}

void DisarmTerminalRestore() { g_restore.armed = 0; }

void RestoreTerminalNow() {
  if (!g_restore.armed) return;
  // Cleared before the work, so a second call, such as one from a signal arriving midway, does not
  // write the bytes again.
  g_restore.armed = 0;
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
  const char* p = g_restore.reset;
  size_t left = g_restore.reset_len;
  while (left > 0) {
    const ssize_t n = write(g_restore.fd, p, left);
    // An error ends the loop, since retrying on a dead terminal could spin; a short write goes on
    // from where it stopped.
    if (n <= 0) break;
    p += n;
    left -= size_t(n);
  }
}

void RemoveAtFatalSignal(DoorFile which, const std::string& path) {
  DoorFileSlot& slot = g_files[int(which)];
  // Emptied first, so each early return below leaves the slot unused rather than still naming the
  // previous file.
  slot.set = 0;
  std::string absolute = path;
  if (!path.empty() && path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return;
    absolute = std::string(cwd) + "/" + path;
  }
  // An equal size is refused too, because the terminating NUL needs a byte.
  if (absolute.empty() || absolute.size() >= sizeof slot.path) return;
  std::memcpy(slot.path, absolute.c_str(), absolute.size() + 1);
  slot.set = 1;
}

void ForgetAtFatalSignal(DoorFile which) { g_files[int(which)].set = 0; }

void RemoveDoorFilesNow() {
  for (DoorFileSlot& slot : g_files) {
    if (!slot.set) continue;
    slot.set = 0;
    unlink(slot.path);
  }
}

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old_);
}

// Puts back the mask found at construction instead of unblocking everything, so a nested scope
// leaves signals held for the outer one.
SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace parlance
