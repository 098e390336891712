// The door list: while a list is open, rounds of status queries to every
// door's socket, each answer read here, and the list's JSON sent to each
// open list when it changes.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console_protocol/console_path.h"
#include "console_protocol/console_protocol.h"
#include "web_console/door_list.h"
#include "web_console/serving.h"

namespace parlance::web {
namespace {

constexpr std::size_t kStatusMax = 4096;
constexpr lws_usec_t kRoundEvery = 1000 * LWS_US_PER_MS;
constexpr lws_usec_t kQueryDeadline = 1000 * LWS_US_PER_MS;
constexpr lws_usec_t kListFreshFor = 1000 * LWS_US_PER_MS;  // a list this young is sent as it is
constexpr std::size_t kQueriesAtOnce = 16;  // descriptors a round holds at the most
constexpr std::size_t kLogTail = 64 << 10;   // of a usage log, the end is read
constexpr std::size_t kPagesShown = 20;

void StartRound(Server& s);

void ScheduleRound(Server& s, lws_usec_t after) {
  lws_sul_schedule(s.context, 0, &s.next_round.sul, [](lws_sorted_usec_list_t* sul) {
    StartRound(*reinterpret_cast<Timer*>(sul)->server);
  }, after);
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

void FinishRound(Server& s) {
  s.round_running = false;
  if (s.stopping) return;
  std::vector<ListedDoor> doors;
  for (const auto& q : s.round) {
    const StatusAnswer answer = ReadStatusAnswer(q->got);
    if (answer.is != StatusAnswer::Is::kLine) continue;
    if (auto status = DecodeStatusLine(answer.text)) doors.push_back({q->name, *status});
  }
  std::string json = DoorListJson(doors, s.options.read_only, RecentPages(s));
  if (json != s.list_json || s.list_version == 0) {
    s.list_json = std::move(json);
    ++s.list_version;
  }
  s.list_at = lws_now_usecs();
  for (auto& [wsi, sent] : s.list_clients) {
    if (sent != s.list_version) lws_callback_on_writable(wsi);
  }
  if (!s.list_clients.empty()) ScheduleRound(s, kRoundEvery);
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

// One door asked for its status line; false when it cannot be reached.
bool Ask(Server& s, Query& q) {
  static const std::string hello = EncodeClientMessage(ClientMessageType::kStatus, kProtocolVersion);
  const int fd = ConnectConsole(SocketPath(s, *DoorFromPath("/console/" + q.name)), true);
  if (fd < 0) return false;
  if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(hello.size())) {
    close(fd);
    return false;
  }
  q.wsi = Adopt(s, fd, "parlance-status");
  if (!q.wsi) {
    close(fd);
    return false;
  }
  lws_set_opaque_user_data(q.wsi, &q);
  // A door that does not answer in time is left out of this round.
  lws_sul_schedule(s.context, 0, &q.sul, [](lws_sorted_usec_list_t* sul) {
    if (Query* late = reinterpret_cast<Query*>(sul); late->wsi) KillAsync(late->wsi);
  }, kQueryDeadline);
  return true;
}

// Asks the next doors of the round, so many at once at the most; the round
// ends when the last has answered or given up.
void AskMore(Server& s) {
  while (s.pending < kQueriesAtOnce && s.next_asked < s.round.size()) {
    if (Ask(s, *s.round[s.next_asked])) ++s.pending;
    ++s.next_asked;
  }
  if (s.pending == 0 && s.next_asked == s.round.size()) FinishRound(s);
}

void StartRound(Server& s) {
  if (s.round_running || s.stopping || s.list_clients.empty()) return;
  s.round.clear();
  for (std::string& name : DoorNames(s)) {
    s.round.push_back(std::make_unique<Query>());
    s.round.back()->name = std::move(name);
  }
  s.round_running = true;
  s.pending = 0;
  s.next_asked = 0;
  AskMore(s);
}

}  // namespace

int StatusCallback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
  auto* q = static_cast<Query*>(lws_get_opaque_user_data(wsi));
  switch (reason) {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      return -1;
    case LWS_CALLBACK_RAW_RX_FILE: {
      if (!q) return -1;
      char buf[1024];
      const ssize_t n = recv(lws_get_socket_fd(wsi), buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
      if (n <= 0) return -1;
      q->got.append(buf, std::size_t(n));
      return ReadStatusAnswer(q->got).is != StatusAnswer::Is::kWaiting || q->got.size() > kStatusMax ? -1 : 0;
    }
    case LWS_CALLBACK_RAW_CLOSE_FILE: {
      if (!q) return 0;
      q->wsi = nullptr;
      lws_sul_cancel(&q->sul);
      Server& s = Of(wsi);
      --s.pending;
      AskMore(s);
      return 0;
    }
    default:
      return 0;
  }
}

int ListCallback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
  Server& s = Of(wsi);
  switch (reason) {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      return Admit(wsi, "/list") ? 0 : -1;
    case LWS_CALLBACK_ESTABLISHED:
      ++s.websockets;
      s.list_clients[wsi] = 0;
      // Rounds run while a list is open: a newcomer gets the last answers
      // when they are fresh, and the next round's in any case.
      if (s.list_version > 0 && lws_now_usecs() - s.list_at < kListFreshFor) lws_callback_on_writable(wsi);
      StartRound(s);
      return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE: {
      auto it = s.list_clients.find(wsi);
      if (it == s.list_clients.end() || it->second == s.list_version) return 0;
      std::vector<unsigned char> buf(LWS_PRE + s.list_json.size());
      std::memcpy(buf.data() + LWS_PRE, s.list_json.data(), s.list_json.size());
      if (lws_write(wsi, buf.data() + LWS_PRE, s.list_json.size(), LWS_WRITE_TEXT) < int(s.list_json.size()))
        return -1;
      it->second = s.list_version;
      return 0;
    }
    case LWS_CALLBACK_RECEIVE:
      return 0;  // the list takes no input
    case LWS_CALLBACK_CLOSED:
      if (s.list_clients.erase(wsi)) --s.websockets;
      if (s.list_clients.empty()) lws_sul_cancel(&s.next_round.sul);
      return 0;
    default:
      return 0;
  }
}

}  // namespace parlance::web
