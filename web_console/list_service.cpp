// The door list: while a list is open, every door's socket is followed
// (told the door's status line now and on each change), the console
// folders are watched for doors coming, and the list's JSON is sent to
// each open list when it changes. Nothing changing, nothing wakes.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console_protocol/console_path.h"
#include "console_protocol/console_protocol.h"
#include "web_console/door_list.h"
#include "web_console/serving.h"

namespace parlance::web {
namespace {

constexpr lws_usec_t kSettle = 20 * LWS_US_PER_MS;  // changes this close go out as one list
constexpr lws_usec_t kLookAgain = 1000 * LWS_US_PER_MS;  // after a door's connection ended
constexpr std::size_t kMostFollowed = 1000;  // doors followed at once
constexpr std::size_t kLogTail = 64 << 10;   // of a usage log, the end is read
constexpr std::size_t kPagesShown = 20;

void Rebuild(Server& s);
void Scan(Server& s, bool folders_changed = false);

// One call of `then` after `after`, however often asked for meanwhile.
void Once(Server& s, Timer& t, bool& due, lws_usec_t after, sul_cb_t then) {
  if (due) return;
  due = true;
  lws_sul_schedule(s.context, 0, &t.sul, then, after);
}

Server& TimerServer(lws_sorted_usec_list_t* sul) { return *reinterpret_cast<Timer*>(sul)->server; }

void RebuildSoon(Server& s) {
  Once(s, s.rebuild, s.rebuild_due, kSettle, [](lws_sorted_usec_list_t* sul) {
    TimerServer(sul).rebuild_due = false;
    Rebuild(TimerServer(sul));
  });
}

void ScanLater(Server& s) {
  Once(s, s.rescan, s.rescan_due, kLookAgain, [](lws_sorted_usec_list_t* sul) {
    TimerServer(sul).rescan_due = false;
    Scan(TimerServer(sul));
  });
}

// The pages in a usage log, from its last kLogTail bytes; the log is read
// again only when its size or time has changed, and only when it is an
// ordinary file (opened without blocking, whatever it is).
const std::vector<PastPage>& PagesIn(Server& s, const std::string& path) {
  Server::UsageLog& log = s.usage_logs[path];
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    log = {};
    return log.pages;
  }
  const long long mtime_ns = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  if (st.st_size != log.size || mtime_ns != log.mtime_ns) {
    const off_t from = st.st_size > off_t(kLogTail) ? st.st_size - off_t(kLogTail) : 0;
    std::string tail(std::size_t(st.st_size - from), '\0');
    const ssize_t n = pread(fd, tail.data(), tail.size(), from);
    tail.resize(n > 0 ? std::size_t(n) : 0);
    log.pages = PagesInUsageLog(tail);
    log.size = st.st_size;
    log.mtime_ns = mtime_ns;
  }
  close(fd);
  return log.pages;
}

// The latest pages of every usage log, newest first.
std::vector<PastPage> RecentPages(Server& s) {
  std::vector<PastPage> pages;
  for (const std::string& path : s.options.usage_logs) {
    const auto& here = PagesIn(s, path);
    pages.insert(pages.end(), here.end() - std::ptrdiff_t(std::min(here.size(), kPagesShown)), here.end());
  }
  std::stable_sort(pages.begin(), pages.end(),
                   [](const PastPage& a, const PastPage& b) { return StampKey(a.when) > StampKey(b.when); });
  if (pages.size() > kPagesShown) pages.resize(kPagesShown);
  return pages;
}

void Rebuild(Server& s) {
  if (s.stopping) return;
  std::vector<ListedDoor> doors;
  std::vector<OtherVersionDoor> other_versions;
  for (const auto& [name, f] : s.followers) {
    if (!f->version.empty()) other_versions.push_back({name, f->version});
    if (f->line.empty()) continue;
    if (auto status = DecodeStatusLine(f->line)) doors.push_back({name, *status});
  }
  std::string json = DoorListJson(doors, s.options.read_only, RecentPages(s), other_versions);
  if (json != s.list_json || s.list_version == 0) {
    s.list_json = std::move(json);
    ++s.list_version;
  }
  s.list_at = lws_now_usecs();
  for (auto& [wsi, sent] : s.list_clients) {
    if (sent != s.list_version) lws_callback_on_writable(wsi);
  }
}

// The door sockets in the folders looked in, as the page names them ("F/name").
std::vector<std::string> DoorNames(const Server& s) {
  std::vector<std::string> names;
  for (std::size_t f = 0; f < s.options.folders.size() && f < kMaxFolders; ++f) {
    std::vector<std::string> here;
    if (ConsoleFolderProblem(s.options.folders[f], std::getenv("XDG_RUNTIME_DIR"), getuid(), std::getenv("PARLANCE_TMPDIR")))
      continue;
    if (DIR* d = opendir(s.options.folders[f].c_str())) {
      while (dirent* e = readdir(d)) {
        if (auto name = DoorSocketName(e->d_name)) here.push_back(std::to_string(f) + "/" + *name);
      }
      closedir(d);
    }
    std::sort(here.begin(), here.end());
    names.insert(names.end(), here.begin(), here.end());
  }
  return names;
}

// One door followed; false when it cannot be reached.
bool Follow(Server& s, const std::string& name) {
  static const std::string hello = EncodeClientMessage(ClientMessageType::kUpdates, kProtocolVersion);
  const int fd = ConnectConsole(SocketPath(s, *DoorFromPath("/console/" + name)), true);
  if (fd < 0) return false;
  if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(hello.size())) {
    close(fd);
    return false;
  }
  auto f = std::make_unique<Follower>();
  f->server = &s;
  f->name = name;
  f->wsi = Adopt(s, fd, "parlance-status");
  if (!f->wsi) {
    close(fd);
    return false;
  }
  lws_set_opaque_user_data(f->wsi, f.get());
  auto& slot = s.followers[name];
  if (slot) f->version = slot->version;  // listed as it was until the door says otherwise
  slot = std::move(f);
  return true;
}

// Every door in the folders not yet followed is followed from now on. A
// door that turned our version down is asked again only when its folder
// changes (it may have been replaced), and forgotten once its socket goes.
void Scan(Server& s, bool folders_changed) {
  if (s.stopping || s.list_clients.empty()) return;
  const std::vector<std::string> names = DoorNames(s);
  const std::set<std::string_view> present(names.begin(), names.end());
  for (const std::string& name : names) {
    const auto it = s.followers.find(name);
    if (it == s.followers.end() ? s.followers.size() < kMostFollowed : folders_changed && !it->second->wsi) {
      if (!Follow(s, name)) s.followers.erase(name);
    }
  }
  std::erase_if(s.followers, [&](const auto& f) {
    return !f.second->wsi && !present.count(f.first);
  });
  RebuildSoon(s);
}

// The folders watched for sockets made, moved in or removed; a folder that
// cannot be watched is looked in again only when a door's connection ends.
void WatchFolders(Server& s) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  for (std::size_t f = 0; f < s.options.folders.size() && f < kMaxFolders; ++f)
    inotify_add_watch(fd, s.options.folders[f].c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_ONLYDIR);
  s.folders = Adopt(s, fd, "parlance-folders");
  if (!s.folders) close(fd);
}

void StartFollowing(Server& s) {
  if (s.folders || s.stopping) return;
  WatchFolders(s);
  Scan(s);
}

// At the server's end lws closes every connection itself, in its order.
void StopFollowing(Server& s) {
  for (auto& [name, f] : s.followers) {
    if (!f->wsi) continue;
    lws_set_opaque_user_data(f->wsi, nullptr);
    if (!s.stopping) KillAsync(f->wsi);
  }
  s.followers.clear();
  if (s.folders && !s.stopping) KillAsync(s.folders);
  s.folders = nullptr;
  lws_sul_cancel(&s.rebuild.sul);
  lws_sul_cancel(&s.rescan.sul);
  s.rebuild_due = s.rescan_due = false;
  s.list_version = 0;
}

}  // namespace

void Follower::Status(std::string_view said) {
  version.clear();
  if (said == line) return;
  line = std::string(said.substr(0, 4096));
  RebuildSoon(*server);
}

int StatusCallback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
  auto* f = static_cast<Follower*>(lws_get_opaque_user_data(wsi));
  switch (reason) {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      return -1;
    case LWS_CALLBACK_RAW_RX_FILE: {
      if (!f) return -1;
      char buf[4096];
      const ssize_t n = recv(lws_get_socket_fd(wsi), buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
      if (n <= 0) return -1;
      // The door's end, another version or a stream no door sends: gone
      // (a door of another version stays listed so).
      return f->decoder.Feed(std::string_view(buf, std::size_t(n))) && !f->decoder.Over() ? 0 : -1;
    }
    case LWS_CALLBACK_RAW_CLOSE_FILE: {
      if (!f) return 0;
      Server& s = Of(wsi);
      if (f->version.empty()) {
        s.followers.erase(f->name);
      } else {
        f->wsi = nullptr;
        lws_set_opaque_user_data(wsi, nullptr);
      }
      if (s.stopping || s.list_clients.empty()) return 0;
      RebuildSoon(s);
      ScanLater(s);
      return 0;
    }
    default:
      return 0;
  }
}

int FoldersCallback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
  if (reason == LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION) return -1;
  if (reason == LWS_CALLBACK_RAW_RX_FILE) {
    alignas(inotify_event) char buf[4096];
    while (read(lws_get_socket_fd(wsi), buf, sizeof buf) > 0) {
    }
    Scan(Of(wsi), true);
  }
  if (reason == LWS_CALLBACK_RAW_CLOSE_FILE && Of(wsi).folders == wsi) Of(wsi).folders = nullptr;
  return 0;
}

void ListOpened(Browser& b) {
  Server& s = b.server;
  s.list_clients[b.wsi] = 0;
  // While a list is open the list is kept current: a newcomer gets it as it is.
  if (s.list_version > 0) lws_callback_on_writable(b.wsi);
  StartFollowing(s);
}

bool ListNext(Browser& b) {
  Server& s = b.server;
  auto it = s.list_clients.find(b.wsi);
  if (it == s.list_clients.end() || it->second == s.list_version || s.list_version == 0) return false;
  b.out += websocket::EncodeFrame(websocket::Opcode::kText, s.list_json);
  it->second = s.list_version;
  return true;
}

void ListClosed(Browser& b) {
  Server& s = b.server;
  if (s.list_clients.erase(b.wsi)) --s.websockets;
  if (s.list_clients.empty()) StopFollowing(s);
}

}  // namespace parlance::web
