// ConsoleHub lending a terminal to the operator's shell: the door's own, or,
// when the key that asked came from a viewer, a pseudo-terminal relayed over
// that viewer's socket (the viewer's screen and keys become the shell's
// terminal until the shell ends).
#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

#include "console_hub/console_hub.h"
#include "console_hub/pty_pair.h"
#include "util/cp437.h"

namespace parlance {
namespace {

// The shell is read no further while this much waits for a slow viewer,
// so its output waits in the pseudo-terminal, not in the door.
constexpr std::size_t kRelayHigh = 64 * 1024;
// What the shell wrote last is sent on, up to this much, before the picture.
constexpr std::size_t kDrainBound = 256 * 1024;
constexpr std::size_t kChunk = 16 * 1024;

}  // namespace

ConsoleHub::Client* ConsoleHub::Find(uint64_t id) const {
  if (id == 0) return nullptr;
  for (const auto& c : clients_) {
    if (c->id == id && c->fd >= 0) return c.get();
  }
  return nullptr;
}

int ConsoleHub::Suspend() {
  if (lent_.depth > 0) {
    ++lent_.depth;
    return lent_.slave;
  }
  if (term_lent_ == 0) {
    Client* viewer = Find(last_key_viewer_);
    if (viewer && viewer->attached && LendTo(*viewer)) {
      lent_.depth = 1;
      return lent_.slave;
    }
  }
  ++term_lent_;
  return display_.Suspend();
}

void ConsoleHub::Resume() {
  if (lent_.depth > 0) {
    if (--lent_.depth == 0) TakeBackFromViewer();
    return;
  }
  if (term_lent_ > 0) --term_lent_;
  display_.Resume();
}

void ConsoleHub::PrintLine(std::string_view cp437) {
  if (lent_.depth == 0) {
    display_.PrintLine(cp437);
    return;
  }
  // The door's own terminal still shows the picture: the line is the viewer's.
  if (Client* viewer = Find(lent_.viewer)) QueueMessage(*viewer, DoorMessageType::kNote, Cp437ToUtf8(cp437));
}

std::string ConsoleHub::LentTerminalType() const {
  const Client* viewer = Find(lent_.viewer);
  return viewer ? viewer->term : std::string();
}

bool ConsoleHub::LendTo(Client& viewer) {
  const auto pty = OpenPtyPair(viewer.size.rows, viewer.size.cols);
  if (!pty) return false;
  const int ep = epoll_create1(EPOLL_CLOEXEC);
  if (ep < 0) {
    close(pty->master);
    close(pty->slave);
    return false;
  }
  lent_ = Lent{viewer.id, pty->master, pty->slave, ep, 0, {}};
  EpollSet(ep, EPOLL_CTL_ADD, pty->master, EPOLLIN);
  EpollSet(ep, EPOLL_CTL_ADD, viewer.fd, EPOLLIN | EPOLLRDHUP);
  // The viewer leaves the door's picture for its own screen, as the door's
  // terminal does for a shell, and comes back to a clear one after.
  QueueMessage(viewer, DoorMessageType::kShellStarts);
  WatchLent();
  return true;
}

void ConsoleHub::ServeLent() {
  if (lent_.epoll < 0) return;
  epoll_event events[4];
  const int n = epoll_wait(lent_.epoll, events, 4, 0);
  for (int i = 0; i < n; ++i) {
    Client* viewer = Find(lent_.viewer);
    const int fd = events[i].data.fd;
    const uint32_t what = events[i].events;
    if (fd == lent_.master) {
      if (what & EPOLLOUT) RelayToShell();
      if (viewer && (what & (EPOLLIN | EPOLLHUP | EPOLLERR))) RelayFromShell(*viewer, kRelayHigh);
    } else if (viewer && fd == viewer->fd) {
      Serve(*viewer, what);
      RelayToShell();
    }
  }
  WatchLent();
  Reap();
}

void ConsoleHub::RelayFromShell(Client& viewer, std::size_t high) {
  char buf[kChunk];
  std::size_t sent = 0;
  while (lent_.master >= 0 && viewer.fd >= 0 && viewer.out.size() < high && sent < kDrainBound) {
    const ssize_t n = read(lent_.master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      CloseLentMaster();  // the pseudo-terminal has nothing more to give
      return;
    }
    sent += std::size_t(n);
    Queue(viewer, std::string_view(buf, std::size_t(n)));
  }
}

void ConsoleHub::RelayToShell() {
  while (lent_.master >= 0 && !lent_.to_shell.empty()) {
    const ssize_t n = write(lent_.master, lent_.to_shell.data(), lent_.to_shell.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      lent_.to_shell.clear();
      return;
    }
    lent_.to_shell.erase(0, std::size_t(n));
  }
}

// What the relay waits for: the shell's output while the viewer keeps up,
// room for typed keys, and the viewer's socket.
void ConsoleHub::WatchLent() {
  if (lent_.epoll < 0) return;
  Client* viewer = Find(lent_.viewer);
  if (viewer) Watch(*viewer);
  if (lent_.master >= 0) {
    uint32_t events = 0;
    if (viewer && viewer->out.size() < kRelayHigh) events |= EPOLLIN;
    if (!lent_.to_shell.empty()) events |= EPOLLOUT;
    EpollSet(lent_.epoll, EPOLL_CTL_MOD, lent_.master, events);
  }
  if (viewer) {
    // Typed keys wait in the viewer's socket while the shell has enough.
    const uint32_t read = lent_.to_shell.size() < kShellTypeAhead ? EPOLLIN | EPOLLRDHUP : 0u;
    EpollSet(lent_.epoll, EPOLL_CTL_MOD, viewer->fd, read | (viewer->out.empty() ? 0u : EPOLLOUT));
  }
}

void ConsoleHub::CloseLentMaster() {
  if (lent_.master < 0) return;
  if (lent_.epoll >= 0) epoll_ctl(lent_.epoll, EPOLL_CTL_DEL, lent_.master, nullptr);
  close(lent_.master);
  lent_.master = -1;
}

void ConsoleHub::TakeBackFromViewer() {
  const uint64_t id = lent_.viewer;
  if (Client* viewer = Find(id)) RelayFromShell(*viewer, std::string::npos);
  CloseLentMaster();
  if (lent_.slave >= 0) close(lent_.slave);
  if (lent_.epoll >= 0) close(lent_.epoll);
  lent_ = Lent{};
  if (Client* viewer = Find(id)) {
    QueueMessage(*viewer, DoorMessageType::kShellEnded);
    viewer->view.Invalidate();
    Watch(*viewer);
  }
  Reap();
}

}  // namespace parlance
