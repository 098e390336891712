// Helpers for tests of the real lines: the far end's reads and writes, and
// waits on a port, all bounded by a deadline in poll() (never a fixed sleep).
#pragma once
#include <poll.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "line/line_port.h"
#include "platform/port.h"

namespace parlance::testing {

constexpr int kWaitMs = 3000;

// Reads from the far end until n bytes came or the deadline passed.
inline std::string ReadBytes(int fd, std::size_t n, int timeout_ms = kWaitMs) {
  std::string got;
  const int64_t deadline = LineNowMs() + timeout_ms;
  while (got.size() < n) {
    int64_t left = deadline - LineNowMs();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) break;
    char buf[65536];
    ssize_t r = read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.append(buf, std::size_t(r));
  }
  return got;
}

// Whatever the far end can read within a short while (for "nothing came").
inline std::string ReadWhatComes(int fd, int timeout_ms = 100) {
  return ReadBytes(fd, 1 << 20, timeout_ms);
}

// True when the far end reads end of file (or an error) before the deadline.
inline bool ReadsEof(int fd, int timeout_ms = kWaitMs) {
  const int64_t deadline = LineNowMs() + timeout_ms;
  for (;;) {
    int64_t left = deadline - LineNowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) return false;
    char c;
    if (read(fd, &c, 1) <= 0) return true;
  }
}

inline void WriteBytes(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t r = write(fd, s.data(), s.size());
    if (r <= 0) return;
    s.remove_prefix(std::size_t(r));
  }
}

// What the port receives until n bytes came or the deadline passed.
inline std::string ReceiveBytes(Port& port, std::size_t n, int timeout_ms = kWaitMs) {
  std::string got;
  const int64_t deadline = LineNowMs() + timeout_ms;
  for (;;) {
    while (got.size() < n && port.CharReady()) got.push_back(char(port.Receive()));
    int64_t left = deadline - LineNowMs();
    if (got.size() >= n || left <= 0) return got;
    pollfd p{port.Fd(), POLLIN, 0};
    poll(&p, 1, int(left));
  }
}

// True when the port reports the carrier lost before the deadline; waits on
// its descriptor as the door's waiter would.
inline bool LosesCarrier(Port& port, int timeout_ms = kWaitMs) {
  const int64_t deadline = LineNowMs() + timeout_ms;
  for (;;) {
    if (!port.Carrier()) return true;
    int64_t left = deadline - LineNowMs();
    if (left <= 0) return false;
    pollfd p{port.Fd(), POLLIN | POLLRDHUP, 0};
    poll(&p, 1, int(left));
    while (port.CharReady()) port.Receive();
  }
}

// A connected loopback TCP pair: {door's end, caller's end}.
std::pair<int, int> LoopbackTcpPair(int caller_rcvbuf = 0);

// How a write to a far end that never reads ended.
struct StalledWrite {
  int64_t ms;    // how long Transmit took
  bool carrier;  // the line still counts as connected
};
// Transmits far more than any line holds to `port`, whose far end `far_fd`
// never reads. With `terminate`, SIGTERM is sent (a PollWaiter must be
// listening) once the first bytes have reached the far end.
StalledWrite WriteToNonReader(Port& port, int far_fd, bool terminate);

}  // namespace parlance::testing
