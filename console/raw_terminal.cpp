// RawTerminal and the signal pipe.
#include "console/raw_terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace parlance::console {

namespace {
int g_signal_pipe[2] = {-1, -1};

// Runs between any two instructions, so it calls just write, which is allowed in a handler, and
// restores errno for the code it interrupted.
void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(g_signal_pipe[1], &b, 1);
  errno = saved;
}
}  // namespace

// If fd is not a terminal, ok_ stays false and the destructor leaves it alone.
RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (tcgetattr(fd, &saved_) != 0) return;
  termios raw = saved_;
  cfmakeraw(&raw);
  ok_ = tcsetattr(fd, TCSAFLUSH, &raw) == 0;
}

RawTerminal::~RawTerminal() {
  if (ok_) tcsetattr(fd_, TCSAFLUSH, &saved_);
}

// Later calls return the same pipe, so watch and an attach started from it share one. Being
// non-blocking, it lets readers drain it until read fails, and a full pipe cannot stall the
// handler.
int SignalPipe() {
  if (g_signal_pipe[0] >= 0) return g_signal_pipe[0];
  if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return g_signal_pipe[0];
}

}  // namespace parlance::console
