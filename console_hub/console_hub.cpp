// ConsoleHub: the console socket (folder rules, peer checks, cleanup), the
// viewers' pictures and keys, the door's status and the page command.
#include "console_hub/console_hub.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include "console_hub/console_keys.h"
#include "console_protocol/console_path.h"
#include "console_hub/pty_pair.h"
#include "util/cp437.h"
#include "console_hub/page_command.h"
#include "posix/terminal_restore.h"
#include "windows/console.h"

namespace parlance {
namespace {

constexpr int kListenBacklog = 8;
// What one wake-up reads from one socket: the caller, the clock and a
// termination are served between a flooding viewer's reads.
constexpr std::size_t kReadChunk = 4096;
// A note stays over the viewers' bottom row this long.
constexpr int64_t kBannerMs = 10000;
constexpr int64_t kStatusEveryMs = 100;  // a follower of the status line is told no more often

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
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
  s.tmp_dir = Env("PARLANCE_TMPDIR");
  s.page_command = Env("PARLANCE_PAGE_COMMAND");
  return s;
}

ConsoleHub::ConsoleHub(Display& terminal_display, Keyboard& terminal_keys, Clock& clock, ConsoleSetup setup)
    : display_(terminal_display), term_keys_(terminal_keys), clock_(clock), setup_(std::move(setup)) {
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  sockets_fd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd_ >= 0 && sockets_fd_ >= 0) EpollSet(epoll_fd_, EPOLL_CTL_ADD, sockets_fd_, EPOLLIN);
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (timer_fd_ >= 0 && sockets_fd_ >= 0) EpollSet(sockets_fd_, EPOLL_CTL_ADD, timer_fd_, EPOLLIN);
  spare_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  SyncTerminalFd();
}

ConsoleHub::~ConsoleHub() {
  if (lent_.depth > 0) {
    lent_.depth = 0;
    TakeBackFromViewer();
  }
  // The door's last word, as far as each socket takes it without waiting.
  for (auto& c : clients_) {
    if (c->attached) QueueMessage(*c, DoorMessageType::kDoorEnds);
  }
  for (auto& c : clients_) close(c->fd);
  clients_.clear();
  if (listen_fd_ >= 0) close(listen_fd_);
  if (!path_.empty()) {
    ForgetAtFatalSignal(DoorFile::kConsoleSocket);
    unlink(path_.c_str());
  }
  if (epoll_fd_ >= 0) close(epoll_fd_);
  if (sockets_fd_ >= 0) close(sockets_fd_);
  if (timer_fd_ >= 0) close(timer_fd_);
  if (spare_fd_ >= 0) close(spare_fd_);
}

void ConsoleHub::Note(std::string text) {
  notes_.push_back("\xFE " + std::move(text));
  ShowNote(notes_.back());
}

// Every viewer sees the note at once, over its bottom row, for a while; a
// wake-up is asked for so that the next picture carries it.
void ConsoleHub::ShowNote(const std::string& text) {
  if (Viewers() == 0) return;  // nobody to show it to, nothing to wake for
  banner_ = text;
  banner_until_ = clock_.MonotonicMs() + kBannerMs;
  banner_shown_ = false;
  timer_at_ = -1;
  ArmTimer();
}

std::vector<std::string> ConsoleHub::TakeNotes() { return std::exchange(notes_, {}); }

void ConsoleHub::Start(uint16_t node, std::string_view user) {
  node_ = node;
  user_ = std::string(user);
  if (setup_.socket == "none" || listen_fd_ >= 0) {
    PushStatus();
    ArmTimer();
    return;
  }
  std::string path = setup_.socket;
  if (path.empty()) {
    const std::string dir = ConsoleDirectory(setup_.runtime_dir.c_str(), getuid(), setup_.tmp_dir.c_str());
    if (const auto why = PrepareConsoleDirectory(dir, getuid())) {
      display_.PrintWarning("\xFE No operator's console socket: " + *why);
      return;
    }
    path = DefaultConsolePath(dir, node);
    if (ConsoleAnswers(path)) {
      // Another door serves this node: ours takes a name of its own.
      path = dir + "/node" + std::to_string(node) + "-" + std::to_string(getpid()) + ".sock";
    }
  }
  if (Listen(path)) return;
  display_.PrintWarning("\xFE No operator's console socket at " + path + ": " + strerror(errno));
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
  // Bound under a name no client looks for, then moved into place once it
  // listens: a client that sees the socket appear (inotify, a scan) can
  // always connect to it.
  const std::string unready = path + "~";
  if (unready.size() >= sizeof(addr.sun_path)) {
    errno = ENAMETOOLONG;
    return false;
  }
  unlink(unready.c_str());
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, unready.c_str(), unready.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // Mode 0600 from the start: no moment in which another user may connect.
  // A fatal signal removes the socket from the moment it exists.
  const mode_t old_mask = umask(077);
  bool bound;
  {
    SignalsHeld held;
    bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (bound) RemoveAtFatalSignal(DoorFile::kConsoleSocket, unready);
  }
  umask(old_mask);
  bool placed = false;
  if (bound && listen(fd, kListenBacklog) == 0) {
    chmod(unready.c_str(), 0600);
    SignalsHeld held;
    placed = rename(unready.c_str(), path.c_str()) == 0;
    if (placed) RemoveAtFatalSignal(DoorFile::kConsoleSocket, path);
  }
  if (!placed) {
    const int e = errno;
    if (bound) ForgetAtFatalSignal(DoorFile::kConsoleSocket);
    if (bound) unlink(unready.c_str());
    close(fd);
    errno = e;
    return false;
  }
  listen_fd_ = fd;
  path_ = path;
  EpollSet(sockets_fd_, EPOLL_CTL_ADD, fd, EPOLLIN);
  listening_ = true;
  return true;
}

void ConsoleHub::SyncTerminalFd() {
  // A picture waiting for the terminal: its room wakes a key wait or a
  // sleep (in the sockets' set, inside the keys'), and the next Present
  // sends the rest.
  const int out = display_.PendingOutputFd();
  if (out != term_out_fd_ && sockets_fd_ >= 0) {
    if (term_out_fd_ >= 0) epoll_ctl(sockets_fd_, EPOLL_CTL_DEL, term_out_fd_, nullptr);
    term_out_fd_ = out;
    if (out >= 0) EpollSet(sockets_fd_, EPOLL_CTL_ADD, out, EPOLLOUT);
  }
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
    last_key_viewer_ = key_owners_.front().first;
    if (--key_owners_.front().second == 0) key_owners_.pop_front();
    // Room again: the viewers' sockets are read once half the queue is free.
    if (keys_paused_ && keys_.size() <= setup_.key_cap / 2) {
      keys_paused_ = false;
      WatchAll();
    }
  }
  if (from == From::kTerminal) last_key_viewer_ = 0;
  extended_from_ = (extended_from_ == From::kNone && k == 0) ? from : From::kNone;
  return k;
}

void ConsoleHub::Service() {
  if (sockets_fd_ < 0 || (listen_fd_ < 0 && clients_.empty() && term_out_fd_ < 0)) return;
  epoll_event events[16];
  const int n = epoll_wait(sockets_fd_, events, 16, 0);
  for (int i = 0; i < n; ++i) {
    const int fd = events[i].data.fd;
    if (fd == timer_fd_) {
      uint64_t expirations = 0;
      [[maybe_unused]] const ssize_t r = read(timer_fd_, &expirations, sizeof expirations);
      timer_at_ = -1;  // fired: set again for what is still ahead
      banner_shown_ = banner_shown_ || !banner_.empty();  // one wake-up for a note, drawn or not
      picture_due_ = true;
      continue;
    }
    if (fd == term_out_fd_) {
      // Sent on at once: a wait that looks only for keys (a write to a
      // full line) would wake on the room again and again.
      display_.SendPending();
      SyncTerminalFd();
      picture_due_ = true;
      continue;
    }
    if (fd == listen_fd_) {
      Accept();
      continue;
    }
    for (auto& c : clients_) {
      if (c->fd != fd) continue;
      Serve(*c, events[i].events);
      break;
    }
  }
  ExpireHellos();
  if (status_due_ <= clock_.MonotonicMs()) status_due_ = INT64_MAX;
  PushStatus();
  Reap();
  ArmTimer();
}

void ConsoleHub::Serve(Client& c, uint32_t events) {
  if (events & EPOLLOUT) Flush(c);
  if (c.fd < 0) return;
  if (Reading(c)) {
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP)) ReadFrom(c);
  } else if (events & (EPOLLHUP | EPOLLERR)) {
    Drop(c);  // gone while its keys wait: what the kernel still held goes with it
  }
}

// A viewer's socket is read while there is room for what it sends: keys
// for the door while the queue has room, keys for the shell on its terminal
// while that has room; a hello, a status query, a view, always.
bool ConsoleHub::Reading(const Client& c) const {
  if (!c.types) return true;
  if (c.id == lent_.viewer) return lent_.to_shell.size() < kShellTypeAhead;
  return !keys_paused_;
}

// Writable is looked for only while something waits to go out, so an
// idle viewer never wakes the door.
void ConsoleHub::Watch(Client& c) {
  if (c.fd < 0) return;
  const uint32_t events = (Reading(c) ? EPOLLIN | EPOLLRDHUP : 0u) | (c.out.empty() ? 0u : EPOLLOUT);
  if (events == c.events) return;
  c.events = events;
  EpollSet(sockets_fd_, EPOLL_CTL_MOD, c.fd, events);
}

void ConsoleHub::WatchAll() {
  for (auto& c : clients_) Watch(*c);
}

// One read, of a bounded size, whatever more waits.
void ConsoleHub::ReadFrom(Client& c) {
  if (c.fd < 0 || !Reading(c)) return;
  char buf[kReadChunk];
  ssize_t n;
  do {
    n = recv(c.fd, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    Drop(c);  // gone, half a message or not
    return;
  }
  c.parser.Feed(std::string_view(buf, size_t(n)));
  while (auto m = c.parser.Next()) {
    c.greeted = true;  // the parser takes a hello first or nothing
    Handle(c, *m);
    if (c.fd < 0) return;
  }
  if (c.parser.Bad()) {
    Drop(c);
    return;
  }
  Watch(c);
}

void ConsoleHub::Handle(Client& c, const ClientMessage& m) {
  switch (m.type) {
    case ClientMessageType::kAttach:
    case ClientMessageType::kView:  // its parser lets no key message through
      if (RefusedVersion(c, m)) break;
      c.attached = true;
      c.types = m.type == ClientMessageType::kAttach;
      c.view.Invalidate();
      picture_due_ = true;
      break;
    case ClientMessageType::kStatus:
      if (RefusedVersion(c, m)) break;
      c.closing = true;
      QueueMessage(c, DoorMessageType::kStatus, StatusText());
      break;
    case ClientMessageType::kUpdates:  // its parser lets no key message through
      if (RefusedVersion(c, m)) break;
      c.updates = true;
      SendStatus(c);
      break;
    case ClientMessageType::kKeys:
      if (!c.attached) break;
      if (c.id == lent_.viewer) {
        // The shell's terminal does its own line editing and signals. Its
        // socket is not read while this is full; one read's overshoot is
        // all that can be cut.
        lent_.to_shell.append(
            m.payload.substr(0, 2 * kShellTypeAhead - std::min(2 * kShellTypeAhead, lent_.to_shell.size())));
        break;
      }
      {
        const std::string keys = ViewerKeys(m.payload);
        if (keys.empty()) break;
        keys_ += keys;
        if (!key_owners_.empty() && key_owners_.back().first == c.id)
          key_owners_.back().second += keys.size();
        else
          key_owners_.emplace_back(c.id, keys.size());
        if (!keys_paused_ && KeysFull()) {
          keys_paused_ = true;
          WatchAll();
        }
      }
      break;
    case ClientMessageType::kSize:
      // The picture is 80x25 whatever the size; a new size repaints it all.
      if (const auto size = DecodeWindowSize(m.payload)) {
        c.size = *size;
        c.view.Invalidate();
        picture_due_ = true;
        if (c.id == lent_.viewer && lent_.master >= 0) SetPtySize(lent_.master, size->rows, size->cols);
      }
      break;
    case ClientMessageType::kTerm:
      if (const auto term = DecodeTerminalType(m.payload)) c.term = *term;
      break;
  }
}

// A hello of a version this door does not speak: the door's version, then
// goodbye, and nothing the client sends is taken.
bool ConsoleHub::RefusedVersion(Client& c, const ClientMessage& hello) {
  if (hello.payload == kProtocolVersion) return false;
  c.closing = true;
  QueueMessage(c, DoorMessageType::kVersion, kProtocolVersion);
  return true;
}

void ConsoleHub::QueueMessage(Client& c, DoorMessageType type, std::string_view payload) {
  if (c.fd < 0 || (type == DoorMessageType::kScreen && payload.empty())) return;
  c.out += EncodeDoorMessage(type, payload);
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
  Watch(c);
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
  SyncTerminalFd();
  // The viewers' picture carries the last note on its bottom row for a
  // while; when it goes, they are drawn afresh.
  if (!banner_.empty() && clock_.MonotonicMs() >= banner_until_) {
    banner_.clear();
    for (auto& c : clients_) c->view.Invalidate();
  }
  // A copy of the model only while a note shows: a picture per keystroke
  // must not build a screen.
  std::optional<Console> noted;
  if (!banner_.empty()) {
    noted.emplace(console);
    std::string line = banner_.substr(0, kScreenCols);
    line.resize(kScreenCols, ' ');
    for (int x = 1; x <= kScreenCols; ++x) noted->SetCell(x, kScreenRows, uint8_t(line[x - 1]), 0x4F);
    banner_shown_ = true;
  }
  const Console& shown = noted ? *noted : console;
  // Viewers that saw the same picture get the same bytes for this one: it
  // is rendered once for each picture seen before it, not for each viewer.
  struct Rendered {
    uint64_t from;
    const Client* by;
    std::string bytes;
  };
  std::vector<Rendered> rendered;
  for (auto& c : clients_) {
    if (!c->attached || c->fd < 0) continue;
    const uint64_t from = c->view.Seen();
    const auto same = std::find_if(rendered.begin(), rendered.end(), [from](const Rendered& r) { return r.from == from; });
    std::string bytes;
    if (same != rendered.end()) {
      c->view = same->by->view;
      bytes = same->bytes;
    } else {
      bytes = c->view.Render(shown);
      if (!bytes.empty()) c->view.Saw(++pictures_);
      rendered.push_back({from, c.get(), bytes});
    }
    if (bells > 0) bytes += '\a';
    Queue(*c, bytes);
  }
  // Viewers who came at different times and now show the same share from
  // the next picture on (the cheap fields are compared first).
  for (std::size_t i = 1; i < rendered.size(); ++i) {
    const ConsoleView& later = rendered[i].by->view;
    for (std::size_t j = 0; j < i; ++j) {
      const ConsoleView& earlier = rendered[j].by->view;
      if (later.Seen() == earlier.Seen() || !later.SameAs(earlier)) continue;
      const uint64_t from = later.Seen(), to = earlier.Seen();
      for (auto& c : clients_) {
        if (c->view.Seen() == from) c->view.Saw(to);
      }
      break;
    }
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

std::string ConsoleHub::StatusText() const {
  return EncodeStatusLine({std::to_string(node_), path_, Cp437ToUtf8(user_), ActivityText(), Viewers()});
}

void ConsoleHub::SendStatus(Client& c) {
  c.status_sent = StatusText();
  c.status_at = clock_.MonotonicMs();
  QueueMessage(c, DoorMessageType::kStatus, c.status_sent);
}

// Each client that follows the status line is told a new one at once, or,
// when it was told one moments ago, once that moment is over (the timer
// wakes the door for it): a door changing fast costs a watcher a few
// lines a second, an idle door none.
void ConsoleHub::PushStatus() {
  bool any = false;
  for (auto& c : clients_) any = any || (c->updates && c->fd >= 0);
  if (!any) return;
  const std::string line = StatusText();
  const int64_t now = clock_.MonotonicMs();
  for (auto& c : clients_) {
    if (!c->updates || c->fd < 0 || c->status_sent == line) continue;
    if (now >= c->status_at + kStatusEveryMs) SendStatus(*c);
    else status_due_ = std::min(status_due_, c->status_at + kStatusEveryMs);
  }
}

std::string ConsoleHub::ActivityText() const {
  switch (activity_) {
    case Activity::kRunning: return "running";
    case Activity::kAwaitingCaller: return "waiting for a caller";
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
  if (page_starts) paging_since_ = TimeString(clock_.Now());
  PushStatus();
  ArmTimer();
  if (!page_starts) return;
  if (setup_.page_command.empty()) return;
  const auto argv = SplitCommandWords(setup_.page_command);
  const auto failed = StartDetached(argv, {{"PARLANCE_NODE", std::to_string(node_)},
                                           {"PARLANCE_USER", Cp437ToUtf8(user_)},
                                           {"PARLANCE_REASON", Cp437ToUtf8(reason_)},
                                           {"PARLANCE_CONSOLE", path_}});
  if (failed) Note("The page command could not be started: " + *failed);
}

}  // namespace parlance
