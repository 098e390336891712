// Accepts one telnet caller on HOST:PORT and negotiates character mode.
#include "line/port_listen.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "line/socket_address.h"
#include "posix/poll_waiter.h"

namespace parlance {

// Opens a listening TCP socket on the first resolved address that accepts it, waits without a time
// limit for one connection and hands that descriptor to the stream base class, set up for telnet.
// Binding is a step of its own, so the port can be asked for between Bind and Init; listener_
// carries the socket between them and is -1 while none is open.
ListenPort::ListenPort(std::string host, uint16_t port)
    : StreamPort(StreamOptions{.telnet = true}), host_(std::move(host)), port_(port) {}

ListenPort::~ListenPort() {
  if (listener_ >= 0) close(listener_);
}

bool ListenPort::Bind() {
  // A second call keeps the socket already bound, so Init after Bind does not lose the port.
  if (listener_ >= 0) return true;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port_);
  if (const int error = getaddrinfo(host_.c_str(), service.c_str(), &hints, &found); error != 0)
    return InitFails(LookUpProblem(host_, error));
  for (addrinfo* ai = found; ai && listener_ < 0; ai = ai->ai_next) {
    const std::string address = AddressText(ai->ai_addr, ai->ai_addrlen);
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      InitFailsWithErrno(address);
      continue;
    }
    int one = 1;
    // Lets a new run bind while connections of an earlier one linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 1) == 0) {
      listener_ = fd;
    } else {
      // Recorded before close, which may overwrite errno.
      InitFailsWithErrno(address);  // the last address tried says why
      close(fd);
    }
  }
  freeaddrinfo(found);
  return listener_ >= 0;
}

// Has an answer only from a successful Bind until Init accepts the caller; otherwise 0.
uint16_t ListenPort::BoundPort() const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (listener_ < 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) < 0)
    return 0;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
}

bool ListenPort::Init() {
  if (!Bind()) return false;
  int fd = -1;
  while (fd < 0) {
    // The door's signals (SIGTERM, SIGHUP, Ctrl-C) end the wait: no caller
    // came, and the sysop wants the door to stop waiting. Meanwhile the
    // operator's console answers.
    pollfd p[3] = {{listener_, POLLIN, 0}, {TerminationFd(), POLLIN, 0}, {serve_fd_, POLLIN, 0}};
    if (poll(p, 3, -1) < 0) {
      return errno == EINTR ? InitFails("the wait for a caller was interrupted") : InitFailsWithErrno();
    }
    if (p[1].revents) return InitFails("the door was stopped while it waited for a caller");
    if (p[2].revents && serve_) serve_();
    if (!p[0].revents) continue;
    fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // These three errors leave fd at -1, so a caller who dropped out before being accepted only
    // restarts the wait.
    if (fd < 0 && errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) return InitFailsWithErrno();
  }
  // One caller per run: later connections are refused.
  close(listener_);
  // Keeps the destructor from closing the same number again, which may by then belong to another
  // descriptor.
  listener_ = -1;
  if (!Start(fd, fd)) {
    close(fd);
    return false;
  }
  telnet_->StartCharacterMode();
  SendTelnetOutgoing();
  return true;
}

}  // namespace parlance
