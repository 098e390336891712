// TtyOutput: a non-blocking open file of the door's own on the terminal, a
// bounded queue, and a drain with a deadline for hand-overs.
#include "terminal/tty_output.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "posix/poll_waiter.h"

namespace parlance {
namespace {

// Without an open file of our own, a write goes only where poll() said
// there is room, and no larger than a terminal's wake-up mark (the kernel
// reports room once fewer than 256 bytes wait), so it returns at once.
constexpr std::size_t kSharedChunk = 256;

bool TerminationAsked() {
  const int fd = TerminationFd();
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

}  // namespace

void TtyOutput::Attach(int fd) {
  Detach();
  if (fd < 0) return;
  // O_NONBLOCK belongs to an open file, not to the device: set on the
  // descriptors the door was given, it would reach the shell that started
  // it and every program run on the terminal later. Opening the terminal
  // again gives a file of our own to set it on.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int own = open(self.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own >= 0 && isatty(own)) {
    fd_ = own;
    own_ = true;
    return;
  }
  if (own >= 0) close(own);
  fd_ = fd;
  own_ = false;
}

void TtyOutput::Detach() {
  if (own_ && fd_ >= 0) close(fd_);
  fd_ = -1;
  own_ = false;
  buf_.clear();
  off_ = 0;
}

void TtyOutput::Append(std::string_view bytes) {
  if (fd_ < 0 || bytes.empty()) return;
  if (PendingBytes() + bytes.size() > kBound) return;
  if (off_ == buf_.size()) {
    buf_.clear();
    off_ = 0;
  }
  buf_.append(bytes);
}

bool TtyOutput::Send() {
  while (Pending()) {
    std::size_t n = PendingBytes();
    if (!own_) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT)) return false;
      if (n > kSharedChunk) n = kSharedChunk;
    }
    const ssize_t w = write(fd_, buf_.data() + off_, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (w <= 0) {
      // The terminal is gone (hung up): nothing more will go out.
      buf_.clear();
      off_ = 0;
      return true;
    }
    off_ += std::size_t(w);
  }
  buf_.clear();
  off_ = 0;
  return true;
}

bool TtyOutput::Drain(int ms) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (;;) {
    if (Send()) return true;
    const int limit = TerminationAsked() ? kDrainAfterTerminationMs : ms;
    const int spent = int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    if (spent >= limit) break;
    pollfd p[2] = {{fd_, POLLOUT, 0}, {TerminationFd(), POLLIN, 0}};
    // Termination shortens the deadline: once seen, only the room is waited for.
    const nfds_t n = (p[1].fd >= 0 && limit == ms) ? 2 : 1;
    if (poll(p, n, limit - spent) < 0 && errno != EINTR) break;
  }
  buf_.clear();
  off_ = 0;
  return false;
}

}  // namespace parlance
