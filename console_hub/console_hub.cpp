// ConsoleHub: the console socket (folder rules, peer checks, cleanup), the
// viewers' pictures and keys, the door's status and the page command.
#include "console_hub/console_hub.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "console_hub/console_keys.h"
#include "console_protocol/console_path.h"
#include "console_hub/pty_pair.h"
#include "util/cp437.h"
#include "console_hub/page_command.h"
#include "windows/console.h"

namespace parlance {
namespace {

constexpr int kListenBacklog = 8;
constexpr std::size_t kReadChunk = 4096;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool PeerAllowed(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid() || cred.uid == 0;
}

}  // namespace

void ConsoleHub::EpollSet(int ep, int op, int fd, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  epoll_ctl(ep, op, fd, &ev);
}

ConsoleSetup ConsoleSetup::FromEnvironment() {
  ConsoleSetup s;
  s.socket = Env("PARLANCE_CONSOLE");
  s.runtime_dir = Env("XDG_RUNTIME_DIR");
  s.page_command = Env("PARLANCE_PAGE_COMMAND");
  return s;
}

ConsoleHub::ConsoleHub(Display& terminal_display, Keyboard& terminal_keys, Clock& clock, ConsoleSetup setup)
    : display_(terminal_display), term_keys_(terminal_keys), clock_(clock), setup_(std::move(setup)) {
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  sockets_fd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd_ >= 0 && sockets_fd_ >= 0) EpollSet(epoll_fd_, EPOLL_CTL_ADD, sockets_fd_, EPOLLIN);
  SyncTerminalFd();
}

ConsoleHub::~ConsoleHub() {
  if (lent_.depth > 0) {
    lent_.depth = 0;
    TakeBackFromViewer();
  }
  for (auto& c : clients_) close(c->fd);
  clients_.clear();
  if (listen_fd_ >= 0) close(listen_fd_);
  if (!path_.empty()) unlink(path_.c_str());
  if (epoll_fd_ >= 0) close(epoll_fd_);
  if (sockets_fd_ >= 0) close(sockets_fd_);
}

void ConsoleHub::Note(std::string text) { notes_.push_back("\xFE " + std::move(text)); }

std::vector<std::string> ConsoleHub::TakeNotes() { return std::exchange(notes_, {}); }

void ConsoleHub::Start(uint16_t node, std::string_view user) {
  node_ = node;
  user_ = std::string(user);
  if (setup_.socket == "none" || listen_fd_ >= 0) return;
  std::string path = setup_.socket;
  if (path.empty()) {
    const std::string dir = ConsoleDirectory(setup_.runtime_dir.c_str(), getuid());
    if (const auto why = PrepareConsoleDirectory(dir, getuid())) {
      display_.PrintLine("\xFE No operator's console socket: " + *why);
      return;
    }
    path = DefaultConsolePath(dir, node);
    if (ConsoleAnswers(path)) {
      // Another door serves this node: ours takes a name of its own.
      path = dir + "/node" + std::to_string(node) + "-" + std::to_string(getpid()) + ".sock";
    }
  }
  if (Listen(path)) return;
  display_.PrintLine("\xFE No operator's console socket at " + path + ": " + strerror(errno));
}

bool ConsoleHub::Listen(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) {
    errno = ENAMETOOLONG;
    return false;
  }
  struct stat st{};
  if (lstat(path.c_str(), &st) == 0) {
    // A socket left by a door that died without cleaning up goes; anything
    // else in its place stays, and there is no console.
    if (!S_ISSOCK(st.st_mode)) {
      errno = EEXIST;
      return false;
    }
    if (ConsoleAnswers(path)) {
      errno = EADDRINUSE;
      return false;
    }
    unlink(path.c_str());
  }
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // Mode 0600 from the start: no moment in which another user may connect.
  const mode_t old_mask = umask(077);
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  umask(old_mask);
  if (!bound || listen(fd, kListenBacklog) != 0) {
    const int e = errno;
    if (bound) unlink(path.c_str());
    close(fd);
    errno = e;
    return false;
  }
  chmod(path.c_str(), 0600);
  listen_fd_ = fd;
  path_ = path;
  EpollSet(sockets_fd_, EPOLL_CTL_ADD, fd, EPOLLIN);
  return true;
}

void ConsoleHub::SyncTerminalFd() {
  int fd = term_keys_.Fd();
  if (fd == dead_term_fd_) fd = -1;
  if (fd == term_fd_ || epoll_fd_ < 0) return;
  if (term_fd_ >= 0) epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, term_fd_, nullptr);
  term_fd_ = fd;
  if (fd >= 0) EpollSet(epoll_fd_, EPOLL_CTL_ADD, fd, EPOLLIN);
}

bool ConsoleHub::Buffered() {
  SyncTerminalFd();
  return !keys_.empty() || term_keys_.Buffered();
}

bool ConsoleHub::KeyPressed() {
  SyncTerminalFd();
  Service();
  if (!keys_.empty() || term_keys_.KeyPressed()) return true;
  DropHungUpTerminal();
  return false;
}

// The operator's terminal went away (its window closed, its SSH login
// ended): its descriptor would wake every wait at once for the rest of the
// run, so the door now listens to its viewers alone.
void ConsoleHub::DropHungUpTerminal() {
  if (term_fd_ < 0) return;
  pollfd p{term_fd_, POLLIN, 0};
  if (poll(&p, 1, 0) != 1 || (p.revents & POLLIN) || !(p.revents & (POLLHUP | POLLERR | POLLNVAL))) return;
  dead_term_fd_ = term_fd_;
  SyncTerminalFd();
}

uint8_t ConsoleHub::ReadKey() {
  // The second byte of an extended key comes from where its first came from.
  From from = extended_from_;
  if (from == From::kNone) {
    if (!keys_.empty()) from = From::kViewers;
    else if (term_keys_.KeyPressed()) from = From::kTerminal;
    else return 0;
  }
  uint8_t k = 0;
  if (from == From::kTerminal) {
    k = term_keys_.ReadKey();
  } else if (!keys_.empty()) {
    k = uint8_t(keys_.front());
    keys_.erase(0, 1);
    last_key_viewer_ = key_owners_.front();
    key_owners_.pop_front();
  }
  if (from == From::kTerminal) last_key_viewer_ = 0;
  extended_from_ = (extended_from_ == From::kNone && k == 0) ? from : From::kNone;
  return k;
}

void ConsoleHub::Service() {
  if (sockets_fd_ < 0 || (listen_fd_ < 0 && clients_.empty())) return;
  epoll_event events[16];
  const int n = epoll_wait(sockets_fd_, events, 16, 0);
  for (int i = 0; i < n; ++i) {
    const int fd = events[i].data.fd;
    if (fd == listen_fd_) {
      Accept();
      continue;
    }
    for (auto& c : clients_) {
      if (c->fd != fd) continue;
      if (events[i].events & EPOLLOUT) Flush(*c);
      if (c->fd >= 0 && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) ReadFrom(*c);
      break;
    }
  }
  Reap();
}

void ConsoleHub::Accept() {
  for (;;) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    // Another user's client gets not a byte.
    if (!PeerAllowed(fd)) {
      close(fd);
      continue;
    }
    auto c = std::make_unique<Client>();
    c->id = next_id_++;
    c->fd = fd;
    EpollSet(sockets_fd_, EPOLL_CTL_ADD, fd, EPOLLIN | EPOLLRDHUP);
    clients_.push_back(std::move(c));
  }
}

void ConsoleHub::ReadFrom(Client& c) {
  char buf[kReadChunk];
  for (;;) {
    const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      Drop(c);  // gone, half a message or not
      return;
    }
    c.parser.Feed(std::string_view(buf, size_t(n)));
    while (auto m = c.parser.Next()) {
      Handle(c, *m);
      if (c.fd < 0) return;
    }
    if (c.parser.Bad()) {
      Drop(c);
      return;
    }
  }
}

void ConsoleHub::Handle(Client& c, const ClientMessage& m) {
  switch (m.type) {
    case ClientMessageType::kAttach:
    case ClientMessageType::kView:  // its parser lets no key message through
      c.attached = true;
      c.view.Invalidate();
      break;
    case ClientMessageType::kStatus:
      c.closing = true;
      Queue(c, EncodeStatusLine({std::to_string(node_), path_, Cp437ToUtf8(user_), ActivityText(), Viewers()}));
      break;
    case ClientMessageType::kKeys:
      if (!c.attached) break;
      if (c.id == lent_.viewer) {
        // The shell's terminal does its own line editing and signals.
        constexpr std::size_t kTypeAhead = 64 * 1024;
        lent_.to_shell.append(m.payload.substr(0, kTypeAhead - std::min(kTypeAhead, lent_.to_shell.size())));
        break;
      }
      {
        const std::string keys = ViewerKeys(m.payload);
        keys_ += keys;
        key_owners_.insert(key_owners_.end(), keys.size(), c.id);
      }
      break;
    case ClientMessageType::kSize:
      // The picture is 80x25 whatever the size; a new size repaints it all.
      if (const auto size = DecodeWindowSize(m.payload)) {
        c.size = *size;
        c.view.Invalidate();
        if (c.id == lent_.viewer && lent_.master >= 0) SetPtySize(lent_.master, size->rows, size->cols);
      }
      break;
    case ClientMessageType::kTerm:
      if (const auto term = DecodeTerminalType(m.payload)) c.term = *term;
      break;
  }
}

void ConsoleHub::Queue(Client& c, std::string_view bytes) {
  if (c.fd < 0 || bytes.empty()) return;
  c.out.append(bytes);
  Flush(c);
  if (c.fd >= 0 && c.out.size() > setup_.output_cap) {
    Note("A console viewer that stopped reading was let go");
    Drop(c);
  }
}

void ConsoleHub::Flush(Client& c) {
  while (c.fd >= 0 && !c.out.empty()) {
    const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      Drop(c);
      return;
    }
    c.out.erase(0, size_t(n));
  }
  if (c.fd < 0) return;
  if (c.out.empty() && c.closing) {
    Drop(c);
    return;
  }
  // Writable is looked for only while something waits to go out, so an
  // idle viewer never wakes the door.
  const bool want = !c.out.empty();
  if (want != c.want_write) {
    c.want_write = want;
    EpollSet(sockets_fd_, EPOLL_CTL_MOD, c.fd, EPOLLIN | EPOLLRDHUP | (want ? EPOLLOUT : 0u));
  }
}

void ConsoleHub::Drop(Client& c) {
  if (c.fd < 0) return;
  // A shell on this viewer's terminal is hung up: it sees its terminal go.
  if (c.id == lent_.viewer) {
    CloseLentMaster();
    if (lent_.epoll >= 0) epoll_ctl(lent_.epoll, EPOLL_CTL_DEL, c.fd, nullptr);
  }
  epoll_ctl(sockets_fd_, EPOLL_CTL_DEL, c.fd, nullptr);
  close(c.fd);
  c.fd = -1;
}

void ConsoleHub::Reap() {
  std::erase_if(clients_, [](const std::unique_ptr<Client>& c) { return c->fd < 0; });
}

int ConsoleHub::Viewers() const {
  return int(std::count_if(clients_.begin(), clients_.end(),
                           [](const std::unique_ptr<Client>& c) { return c->fd >= 0 && c->attached; }));
}

void ConsoleHub::Present(Console& console) {
  const int bells = console.TakeBells();
  display_.Present(console);
  if (bells > 0) display_.Beep();
  for (auto& c : clients_) {
    if (!c->attached || c->fd < 0) continue;
    std::string bytes = c->view.Render(console);
    if (bells > 0) bytes += '\a';
    Queue(*c, bytes);
  }
  Reap();
}

void ConsoleHub::Beep() {
  display_.Beep();
  for (auto& c : clients_) {
    if (c->attached) Queue(*c, "\a");
  }
  Reap();
}

std::string ConsoleHub::ActivityText() const {
  switch (activity_) {
    case Activity::kRunning: return "running";
    case Activity::kAskingReason: return "waiting for the reason";
    case Activity::kPaging: return "paging since " + paging_since_ + ": " + Cp437ToUtf8(reason_);
    case Activity::kChat: return "in chat";
    case Activity::kEditor: return "in the editor";
  }
  return "running";
}

void ConsoleHub::Set(Activity activity, std::string_view reason) {
  const bool page_starts = activity == Activity::kPaging && activity_ != Activity::kPaging;
  activity_ = activity;
  reason_ = std::string(reason);
  if (!page_starts) return;
  paging_since_ = TimeString(clock_.Now());
  if (setup_.page_command.empty()) return;
  const auto argv = SplitCommandWords(setup_.page_command);
  const auto failed = StartDetached(argv, {{"PARLANCE_NODE", std::to_string(node_)},
                                           {"PARLANCE_USER", Cp437ToUtf8(user_)},
                                           {"PARLANCE_REASON", Cp437ToUtf8(reason_)},
                                           {"PARLANCE_CONSOLE", path_}});
  if (failed) Note("The page command could not be started: " + *failed);
}

}  // namespace parlance
