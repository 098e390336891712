// ConsoleHub taking connections: another user's are closed at once, a few
// may wait a few seconds for their hello, and a door out of descriptors
// turns connections away instead of waking for them for ever.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "console_hub/console_hub.h"

namespace parlance {
namespace {

constexpr int64_t kHelloMs = 5000;
constexpr std::size_t kWaitingForHello = 16;
// Connections taken in one wake-up: a crowd at the socket cannot hold the door.
constexpr int kAcceptsPerWake = 16;
// Out of descriptors with none to spare, the socket is left alone this long.
constexpr int64_t kListenerRestMs = 1000;

bool PeerAllowed(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid() || cred.uid == 0;
}

}  // namespace

void ConsoleHub::Accept() {
  for (int i = 0; i < kAcceptsPerWake; ++i) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if (errno != EMFILE && errno != ENFILE) return;
      // The connection stays queued and the socket readable: it must go.
      if (!ShedConnection()) return;
      continue;
    }
    // Another user's client gets not a byte.
    if (!PeerAllowed(fd)) {
      close(fd);
      continue;
    }
    auto c = std::make_unique<Client>();
    c->id = next_id_++;
    c->fd = fd;
    c->hello_by = clock_.MonotonicMs() + kHelloMs;
    c->events = EPOLLIN | EPOLLRDHUP;
    EpollSet(sockets_fd_, EPOLL_CTL_ADD, fd, c->events);
    clients_.push_back(std::move(c));
    DropOldestWaiting();
  }
}

// With no descriptor left, the spare one is given up to accept the waiting
// connection and close it; without a spare, the socket rests a while.
// True when one was turned away (more may wait).
bool ConsoleHub::ShedConnection() {
  if (spare_fd_ >= 0) {
    close(spare_fd_);
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // The kernel says EMFILE before it looks at the queue: it may be empty.
    const bool shed = fd >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
    if (fd >= 0) close(fd);
    spare_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (spare_fd_ >= 0 && shed) return fd >= 0;
  }
  epoll_ctl(sockets_fd_, EPOLL_CTL_DEL, listen_fd_, nullptr);
  listening_ = false;
  listen_again_at_ = clock_.MonotonicMs() + kListenerRestMs;
  return false;
}

void ConsoleHub::DropOldestWaiting() {
  for (;;) {
    Client* oldest = nullptr;
    std::size_t waiting = 0;
    for (auto& c : clients_) {
      if (c->fd < 0 || c->greeted) continue;
      ++waiting;
      if (!oldest || c->id < oldest->id) oldest = c.get();
    }
    if (waiting <= kWaitingForHello || !oldest) return;
    Drop(*oldest);
  }
}

void ConsoleHub::ExpireHellos() {
  const int64_t now = clock_.MonotonicMs();
  for (auto& c : clients_) {
    if (c->fd >= 0 && !c->greeted && now >= c->hello_by) Drop(*c);
  }
  if (!listening_ && listen_fd_ >= 0 && now >= listen_again_at_) {
    EpollSet(sockets_fd_, EPOLL_CTL_ADD, listen_fd_, EPOLLIN);
    listening_ = true;
  }
}

// The timer is set for the nearest of: a hello due, the socket's rest over,
// a held-back status line, a note not yet drawn or due to go. Times are the clock's; the timer only
// wakes the door to look at them.
void ConsoleHub::ArmTimer() {
  if (timer_fd_ < 0) return;
  const int64_t now = clock_.MonotonicMs();
  int64_t next = LLONG_MAX;
  for (const auto& c : clients_) {
    if (c->fd >= 0 && !c->greeted) next = std::min(next, c->hello_by);
  }
  if (!listening_ && listen_fd_ >= 0) next = std::min(next, listen_again_at_);
  if (status_due_ != INT64_MAX) next = std::min(next, status_due_);
  if (!banner_.empty() && !banner_shown_) next = std::min(next, now);
  else if (!banner_.empty() && banner_until_ > now) next = std::min(next, banner_until_);
  if (next == LLONG_MAX) next = -1;
  if (next == timer_at_) return;
  timer_at_ = next;
  itimerspec when{};
  if (next >= 0) {
    const int64_t ms = std::max<int64_t>(1, next - now);
    when.it_value.tv_sec = time_t(ms / 1000);
    when.it_value.tv_nsec = long(ms % 1000) * 1000000L;
  }
  timerfd_settime(timer_fd_, 0, &when, nullptr);
}

}  // namespace parlance
