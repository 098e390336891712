// Connects to HOST:PORT (a name, an IPv4 or an IPv6 address) and carries
// raw bytes.
#include "line/port_connect.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "line/socket_address.h"
#include "posix/poll_waiter.h"

namespace parlance {
namespace {

// A non-blocking connect, waited for in poll() until the deadline, serving
// `serve_fd` meanwhile; -1 with `error` set when it fails (EINTR: the run
// winds down).
int ConnectBy(const addrinfo* ai, int64_t deadline, int serve_fd, const std::function<void()>& serve, int& error) {
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
  error = errno;
  if (errno != EINPROGRESS && errno != EINTR) {
    close(fd);
    return -1;
  }
  error = ETIMEDOUT;
  for (;;) {
    int64_t left = deadline - LineNowMs();
    if (left <= 0) break;
    // SIGTERM, SIGHUP and SIGQUIT end the wait: the run winds down.
    pollfd p[3] = {{fd, POLLOUT, 0}, {TerminationFd(), POLLIN, 0}, {serve_fd, POLLIN, 0}};
    int r = poll(p, 3, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r > 0 && p[1].revents) {
      error = EINTR;
      break;
    }
    if (r > 0 && p[2].revents && serve) serve();
    if (r > 0 && !p[0].revents) continue;
    if (r <= 0) break;
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return fd;
    error = err ? err : errno;
    break;
  }
  close(fd);
  return -1;
}

}  // namespace

ConnectPort::ConnectPort(std::string host, uint16_t port, int timeout_ms)
    : StreamPort(StreamOptions{}), host_(std::move(host)), port_(port), timeout_ms_(timeout_ms) {}

bool ConnectPort::Init() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port_);
  if (const int error = getaddrinfo(host_.c_str(), service.c_str(), &hints, &found); error != 0)
    return InitFails(LookUpProblem(host_, error));
  const int64_t deadline = LineNowMs() + timeout_ms_;
  int fd = -1;
  for (addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
    int error = 0;
    fd = ConnectBy(ai, deadline, serve_fd_, serve_, error);
    // The last address tried says why none answered.
    if (fd < 0) InitFails(AddressText(ai->ai_addr, ai->ai_addrlen) + ": " + std::strerror(error));
    if (error == EINTR) break;
  }
  freeaddrinfo(found);
  if (fd < 0) return false;
  if (!Start(fd, fd)) {
    close(fd);
    return false;
  }
  return true;
}

}  // namespace parlance
