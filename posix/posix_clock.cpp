// PosixClock: localtime_r, CLOCK_MONOTONIC and a sleep that is a poll() on
// the termination descriptor up to an absolute deadline.
#include "posix/posix_clock.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

#include "posix/poll_waiter.h"

namespace parlance {
namespace {

constexpr long kNsPerSec = 1000000000L;

timespec MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

}  // namespace

LocalTime PosixClock::Now() {
  const time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

void PosixClock::Sleep(unsigned ms) {
  if (ms == 0) return;
  timespec deadline = MonotonicNow();
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += long(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= kNsPerSec) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= kNsPerSec;
  }
  const int term_fd = TerminationFd();
  // An absolute deadline: a signal that ends the poll early does not
  // stretch the sleep.
  for (;;) {
    const timespec now = MonotonicNow();
    timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_sec -= 1;
      left.tv_nsec += kNsPerSec;
    }
    if (left.tv_sec < 0) return;
    pollfd p[2] = {{term_fd, POLLIN, 0}, {serve_fd_, POLLIN, 0}};
    const int ready = ppoll(p, 2, &left, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && !(p[0].revents & POLLIN) && (p[1].revents & POLLIN) && serve_) {
      if (serve_()) return;
      continue;
    }
    return;  // the deadline, or termination
  }
}

int64_t PosixClock::MonotonicMs() {
  const timespec now = MonotonicNow();
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace parlance
