// Static state for restoring the terminal and removing the door's files
// from a signal handler or at exit.
#include "posix/terminal_restore.h"
#include "fdio/fdio.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace parlance {
namespace {

// Holds what must be undone in two static stores, one for the terminal and one for files to
// unlink. A volatile flag guards each: the registering functions lower it, copy the data and raise
// it again. The functions that undo test the flag and lower it before acting, so a repeated call
// does nothing. TakeTerminalBackNow tests no flag and relies on HandTerminalBackForStop having
// returned true.
struct RestoreState {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  termios saved{};
  char reset[128] = {};
  size_t reset_len = 0;
  char resume[64] = {};
  size_t resume_len = 0;
  termios program{};  // the modes in force when a stop came
  volatile sig_atomic_t resumes = 0;
};
RestoreState g_restore;

size_t Keep(char* room, size_t size, std::string_view bytes) {
  const size_t n = bytes.size() < size ? bytes.size() : size;
  if (n > 0) std::memcpy(room, bytes.data(), n);
  return n;
}

struct DoorFileSlot {
  volatile sig_atomic_t set = 0;
  char path[PATH_MAX] = {};
};
DoorFileSlot g_files[2];

}  // namespace

void ArmTerminalRestore(int fd, const termios& saved, std::string_view reset_bytes,
                        std::string_view resume_bytes) {
  // Lowered first, so a handler that lands during the copies below returns at once.
  g_restore.armed = 0;
  g_restore.fd = fd;
  g_restore.saved = saved;
  g_restore.reset_len = Keep(g_restore.reset, sizeof g_restore.reset, reset_bytes);
  g_restore.resume_len = Keep(g_restore.resume, sizeof g_restore.resume, resume_bytes);
  g_restore.armed = 1;
}

void DisarmTerminalRestore() { g_restore.armed = 0; }

void RestoreTerminalNow() {
  if (!g_restore.armed) return;
  g_restore.armed = 0;
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
  WriteAll(g_restore.fd, std::string_view(g_restore.reset, g_restore.reset_len));
}

bool HandTerminalBackForStop() {
  if (!g_restore.armed) return false;
  // Read before the restore overwrites these modes; if the read fails, the saved modes stand in.
  if (tcgetattr(g_restore.fd, &g_restore.program) != 0) g_restore.program = g_restore.saved;
  RestoreTerminalNow();
  return true;
}

void TakeTerminalBackNow() {
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.program);
  WriteAll(g_restore.fd, std::string_view(g_restore.resume, g_restore.resume_len));
  // The saved modes and reset bytes are still in place, so the next stop or exit can restore
  // again.
  g_restore.armed = 1;
  g_restore.resumes = g_restore.resumes + 1;
}

unsigned TerminalResumeCount() { return unsigned(g_restore.resumes); }

void RemoveAtFatalSignal(DoorFile which, const std::string& path) {
  DoorFileSlot& slot = g_files[int(which)];
  slot.set = 0;
  std::string absolute = path;
  if (!path.empty() && path[0] != '/') {
    char cwd[PATH_MAX];
    // On failure the slot stays unset and nothing will be unlinked for it.
    if (!getcwd(cwd, sizeof cwd)) return;
    absolute = std::string(cwd) + "/" + path;
  }
  // The closing zero needs a byte too: with a PATH_MAX of 4096, the longest path kept has 4095
  // characters.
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
  // Blocks for the calling thread only; the old mask is kept so that nested scopes unwind
  // correctly.
  pthread_sigmask(SIG_BLOCK, &all, &old_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace parlance
