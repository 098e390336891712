// PollWaiter: signal handlers with a self-pipe, and the one blocking poll().
#include "platform/poll_waiter.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/keyboard.h"
#include "platform/port.h"
#include "platform/terminal_restore.h"

namespace parlance {
namespace {

constexpr int kTerminateSignals[] = {SIGTERM, SIGHUP};
constexpr int kDroppedSignals[] = {SIGINT, SIGPIPE};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
constexpr int kSignalCount = 9;
constexpr int kAllSignals[kSignalCount] = {SIGTERM, SIGHUP,  SIGINT,  SIGPIPE, SIGSEGV,
                                           SIGBUS,  SIGABRT, SIGFPE, SIGILL};

// What the handlers can reach; set up by PollWaiter before they are installed.
volatile sig_atomic_t g_terminate = 0;
volatile sig_atomic_t g_wake_fd = -1;
struct sigaction g_previous[kSignalCount];

void OnTerminate(int) {
  const int saved_errno = errno;
  g_terminate = 1;
  if (g_wake_fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_wake_fd, &byte, 1);
  }
  errno = saved_errno;
}

// A caught signal, unlike an ignored one, is reset for the programs the
// operator's shell runs.
void OnDropped(int) {}

void OnCrash(int sig) {
  RestoreTerminalNow();
  for (int i = 0; i < kSignalCount; ++i) {
    if (kAllSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  }
  raise(sig);
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    if (kAllSignals[i] == sig) sigaction(sig, &sa, &g_previous[i]);
  }
}

}  // namespace

PollWaiter::PollWaiter() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
  g_terminate = 0;
  g_wake_fd = pipe_[1];
  for (int sig : kTerminateSignals) Install(sig, OnTerminate, SA_RESTART);
  for (int sig : kDroppedSignals) Install(sig, OnDropped, SA_RESTART);
  for (int sig : kCrashSignals) Install(sig, OnCrash, SA_NODEFER);
}

PollWaiter::~PollWaiter() {
  for (int i = 0; i < kSignalCount; ++i) sigaction(kAllSignals[i], &g_previous[i], nullptr);
  g_wake_fd = -1;
  for (int fd : pipe_) {
    if (fd >= 0) close(fd);
  }
}

void PollWaiter::Wait(Keyboard& keyboard, Port& port, int timeout_ms) {
  // Both may hold input already read from their descriptors (a half-decoded
  // key sequence, telnet bytes); poll() would not see it.
  if (keyboard.KeyPressed() || port.CharReady()) return;

  pollfd fds[3];
  nfds_t n = 0;
  if (pipe_[0] >= 0) fds[n++] = {pipe_[0], POLLIN, 0};
  const int key_fd = keyboard.Fd();
  int key_slot = -1;
  if (key_fd >= 0 && key_fd != dead_keyboard_fd_) {
    key_slot = int(n);
    fds[n++] = {key_fd, POLLIN, 0};
  }
  if (port.Fd() >= 0) fds[n++] = {port.Fd(), POLLIN | POLLRDHUP, 0};

  if (poll(fds, n, timeout_ms) <= 0) return;  // timeout, or a signal: look again
  if (pipe_[0] >= 0 && (fds[0].revents & POLLIN)) {
    char drain[64];
    while (read(pipe_[0], drain, sizeof drain) > 0) {
    }
  }
  if (key_slot >= 0) {
    const short ev = fds[key_slot].revents;
    if ((ev & (POLLHUP | POLLERR | POLLNVAL)) && !(ev & POLLIN)) dead_keyboard_fd_ = key_fd;
  }
}

bool PollWaiter::TerminationRequested() { return g_terminate != 0; }

}  // namespace parlance
