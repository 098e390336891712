// The web server on libwebsockets: one thread, one poll loop (lws's) over
// the listening socket, the browsers, the doors' sockets and a signalfd.
// Every door socket is adopted as a raw descriptor and read and written
// here, in bounded amounts, never blocking.
#include "web_console/web_server.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <list>
#include <map>
#include <memory>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <libwebsockets.h>

#include "console_protocol/console_path.h"
#include "console_protocol/console_protocol.h"
#include "web_console/door_list.h"
#include "web_console/web_access.h"
#include "web_console/web_assets.h"

namespace parlance::web {
namespace {

// Bounds: what one client may hold of ours, and how many may be served.
constexpr std::size_t kBrowserQueueMax = 1 << 20;  // a browser further behind is dropped
constexpr std::size_t kDoorQueueMax = 64 << 10;    // keys a door has not taken yet
constexpr std::size_t kReadChunk = 16384;
constexpr std::size_t kStatusMax = 4096;
constexpr std::size_t kHeaderMax = 1024;
constexpr int kMaxWebSockets = 32;
constexpr std::size_t kMaxFolders = 10;  // a door is named by its folder's one digit
constexpr unsigned kMaxDescriptors = 96;  // every socket lws polls: a few dozen browsers, the doors
constexpr int kHandshakeSeconds = 5;
constexpr lws_usec_t kRoundEvery = 1000 * LWS_US_PER_MS;
constexpr lws_usec_t kQueryDeadline = 1000 * LWS_US_PER_MS;
constexpr std::string_view kTerm = "xterm-256color";  // xterm.js, for a shell run on the page

constexpr std::string_view kSecurityHeaders[][2] = {
    {"content-security-policy:",
     "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; img-src 'self' data:; "
     "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
    {"x-content-type-options:", "nosniff"},
    {"x-frame-options:", "DENY"},
    {"referrer-policy:", "no-referrer"},
    {"cache-control:", "no-store"},
};

struct Server;

// One console WebSocket and the door it is attached to.
struct Session {
  lws* ws = nullptr;
  lws* door = nullptr;
  std::string to_browser, to_door;
  bool door_spoke = false;
  bool closing = false;
  std::string close_reason;
};

// One status query of a round of the list.
struct Query {
  std::string name;
  std::string got;
  lws* wsi = nullptr;
};

// A timer the lws scheduler calls back, knowing its server.
struct Timer {
  lws_sorted_usec_list_t sul{};
  Server* server = nullptr;
};

struct HttpState {
  const char* body;
  std::size_t size, sent;
};

struct Server {
  WebOptions options;
  bool tls = false;
  lws_context* context = nullptr;
  lws_vhost* vhost = nullptr;
  bool stopping = false;
  int websockets = 0;
  std::list<Session> sessions;
  std::map<lws*, uint64_t> list_clients;  // each with the version it was last sent
  std::string list_json;
  uint64_t list_version = 0;
  std::vector<std::unique_ptr<Query>> round;
  int pending = 0;
  bool round_running = false;
  Timer next_round, deadline;
};

std::string SocketPath(const Server& s, const DoorRef& door) { return s.options.folders[door.folder] + "/" + door.name; }

Server& Of(lws* wsi) { return *static_cast<Server*>(lws_context_user(lws_get_context(wsi))); }

std::string Header(lws* wsi, lws_token_indexes h) {
  const int len = lws_hdr_total_length(wsi, h);
  if (len <= 0 || std::size_t(len) >= kHeaderMax) return {};
  std::string out(std::size_t(len) + 1, '\0');
  const int got = lws_hdr_copy(wsi, out.data(), len + 1, h);
  if (got < 0) return {};
  out.resize(std::size_t(got));
  return out;
}

void Note(const std::string& what) { std::fprintf(stderr, "parlance-console web: %s\n", what.c_str()); }

void KillAsync(lws* wsi) { lws_set_timeout(wsi, PENDING_TIMEOUT_KILLED_BY_PARENT, LWS_TO_KILL_ASYNC); }

// ---- HTTP: the page's files; anything else is refused without the token.

int Respond(lws* wsi, HttpState* st, unsigned status, std::string_view type, std::string_view body) {
  unsigned char buf[LWS_PRE + 2048];
  unsigned char *start = buf + LWS_PRE, *p = start, *end = buf + sizeof buf - 1;
  if (lws_add_http_common_headers(wsi, status, std::string(type).c_str(), body.size(), &p, end)) return 1;
  for (const auto& h : kSecurityHeaders) {
    if (lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(h[0].data()),
                                    reinterpret_cast<const unsigned char*>(h[1].data()), int(h[1].size()), &p, end))
      return 1;
  }
  if (lws_finalize_write_http_header(wsi, start, &p, end)) return 1;
  *st = {body.data(), body.size(), 0};
  lws_callback_on_writable(wsi);
  return 0;
}

int HttpCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  auto* st = static_cast<HttpState*>(user);
  switch (reason) {
    case LWS_CALLBACK_SERVER_NEW_CLIENT_INSTANTIATED:
      // A connection that says nothing is let go of as one that stops mid-request is.
      lws_set_timeout(wsi, PENDING_TIMEOUT_HTTP_CONTENT, kHandshakeSeconds);
      break;
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      return -1;  // a WebSocket that named none of ours
    case LWS_CALLBACK_HTTP: {
      const std::string path(static_cast<const char*>(in), strnlen(static_cast<const char*>(in), len ? len : 4096));
      if (const Asset* a = FindAsset(path); a && lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) > 0)
        return Respond(wsi, st, HTTP_STATUS_OK, a->type, a->body);
      // Nothing else is served; the token decides only which refusal.
      const auto presented = TokenFromAuthorization(Header(wsi, WSI_TOKEN_HTTP_AUTHORIZATION));
      if (CheckToken(presented, Of(wsi).options.token) != TokenCheck::kRight)
        return Respond(wsi, st, HTTP_STATUS_UNAUTHORIZED, "text/plain", "401 Unauthorized\n");
      return Respond(wsi, st, HTTP_STATUS_NOT_FOUND, "text/plain", "404 Not Found\n");
    }
    case LWS_CALLBACK_HTTP_WRITEABLE: {
      if (!st || !st->body) break;
      unsigned char buf[LWS_PRE + kReadChunk];
      const std::size_t n = std::min(kReadChunk, st->size - st->sent);
      std::memcpy(buf + LWS_PRE, st->body + st->sent, n);
      const bool last = st->sent + n == st->size;
      if (lws_write(wsi, buf + LWS_PRE, n, last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) != int(n)) return 1;
      st->sent += n;
      if (!last) {
        lws_callback_on_writable(wsi);
        return 0;
      }
      st->body = nullptr;
      return lws_http_transaction_completed(wsi) ? -1 : 0;
    }
    default:
      break;
  }
  return lws_callback_http_dummy(wsi, reason, user, in, len);
}

// ---- The list: rounds of status queries while a list is open.

void StartRound(Server& s);

void ScheduleRound(Server& s, lws_usec_t after) {
  lws_sul_schedule(s.context, 0, &s.next_round.sul, [](lws_sorted_usec_list_t* sul) {
    StartRound(*reinterpret_cast<Timer*>(sul)->server);
  }, after);
}

void FinishRound(Server& s) {
  s.round_running = false;
  lws_sul_cancel(&s.deadline.sul);
  if (s.stopping) return;
  std::vector<ListedDoor> doors;
  for (const auto& q : s.round) {
    if (auto status = DecodeStatusLine(q->got.substr(0, q->got.find('\n')))) doors.push_back({q->name, *status});
  }
  std::string json = DoorListJson(doors, s.options.read_only);
  if (json != s.list_json || s.list_version == 0) {
    s.list_json = std::move(json);
    ++s.list_version;
  }
  for (auto& [wsi, sent] : s.list_clients) {
    if (sent != s.list_version) lws_callback_on_writable(wsi);
  }
  if (!s.list_clients.empty()) ScheduleRound(s, kRoundEvery);
}

void StartRound(Server& s) {
  if (s.round_running || s.stopping || s.list_clients.empty()) return;
  s.round.clear();
  s.round_running = true;
  s.pending = 0;
  std::vector<std::string> names;  // "F/name", as the page names them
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
  const std::string hello = EncodeClientMessage(ClientMessageType::kStatus, "1");
  for (const std::string& name : names) {
    const int fd = ConnectConsole(SocketPath(s, *DoorFromPath("/console/" + name)), true);
    if (fd < 0) continue;
    if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(hello.size())) {
      close(fd);
      continue;
    }
    auto q = std::make_unique<Query>();
    q->name = name;
    lws_sock_file_fd_type desc{};
    desc.filefd = fd;
    q->wsi = lws_adopt_descriptor_vhost(s.vhost, LWS_ADOPT_RAW_FILE_DESC, desc, "parlance-status", nullptr);
    if (!q->wsi) {
      close(fd);
      continue;
    }
    lws_set_opaque_user_data(q->wsi, q.get());
    ++s.pending;
    s.round.push_back(std::move(q));
  }
  if (s.pending == 0) {
    FinishRound(s);
    return;
  }
  lws_sul_schedule(s.context, 0, &s.deadline.sul, [](lws_sorted_usec_list_t* sul) {
    for (auto& q : reinterpret_cast<Timer*>(sul)->server->round) {
      if (q->wsi) KillAsync(q->wsi);  // a door that did not answer in time is left out
    }
  }, kQueryDeadline);
}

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
      return q->got.find('\n') != std::string::npos || q->got.size() > kStatusMax ? -1 : 0;
    }
    case LWS_CALLBACK_RAW_CLOSE_FILE: {
      if (!q) return 0;
      q->wsi = nullptr;
      Server& s = Of(wsi);
      if (--s.pending == 0) FinishRound(s);
      return 0;
    }
    default:
      return 0;
  }
}

// ---- WebSockets: the handshake, the list and the consoles.

// The token, the Origin, the path for the kind, the count; true to admit.
bool Admit(lws* wsi, std::string_view path_wanted) {
  Server& s = Of(wsi);
  const std::string origin = Header(wsi, WSI_TOKEN_ORIGIN), host = Header(wsi, WSI_TOKEN_HOST),
                    protocols = Header(wsi, WSI_TOKEN_PROTOCOL), path = Header(wsi, WSI_TOKEN_GET_URI);
  if (!AdmitHandshake({origin, host, protocols}, s.options.token, s.tls)) return false;
  if (path_wanted.empty()) {
    const auto door = DoorFromPath(path);
    if (!door || door->folder >= s.options.folders.size()) return false;
  } else if (path != path_wanted) {
    return false;
  }
  if (s.websockets >= kMaxWebSockets) {
    Note("a browser was turned away: " + std::to_string(kMaxWebSockets) + " are connected");
    return false;
  }
  return true;
}

int ListCallback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
  Server& s = Of(wsi);
  switch (reason) {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      return Admit(wsi, "/list") ? 0 : -1;
    case LWS_CALLBACK_ESTABLISHED:
      ++s.websockets;
      s.list_clients[wsi] = 0;
      if (s.list_version > 0) lws_callback_on_writable(wsi);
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

Session* SessionOf(void* user) { return user ? *static_cast<Session**>(user) : nullptr; }

// Ends the browser's side with a reason once what is queued for it is out.
void CloseSession(Session& session, std::string reason) {
  if (session.closing) return;
  session.closing = true;
  session.close_reason = std::move(reason);
  if (session.ws) lws_callback_on_writable(session.ws);
}

void OpenDoor(Server& s, Session& session, const DoorRef& door) {
  const int fd = ConnectConsole(SocketPath(s, door), true);
  if (fd < 0) {
    CloseSession(session, "no door is running there");
    return;
  }
  lws_sock_file_fd_type desc{};
  desc.filefd = fd;
  session.door = lws_adopt_descriptor_vhost(s.vhost, LWS_ADOPT_RAW_FILE_DESC, desc, "parlance-door", nullptr);
  if (!session.door) {
    close(fd);
    CloseSession(session, "the door could not be reached");
    return;
  }
  lws_set_opaque_user_data(session.door, &session);
  // A read-only server's sessions are views: the door takes no key from them,
  // and none is ever sent.
  session.to_door = s.options.read_only
                        ? EncodeClientMessage(ClientMessageType::kView, "1") + EncodeWindowSize(25, 80)
                        : EncodeClientMessage(ClientMessageType::kAttach, "1") + EncodeWindowSize(25, 80) +
                              EncodeClientMessage(ClientMessageType::kTerm, kTerm);
  lws_callback_on_writable(session.door);
}

int ConsoleCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  Server& s = Of(wsi);
  Session* session = SessionOf(user);
  switch (reason) {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      return Admit(wsi, "") ? 0 : -1;
    case LWS_CALLBACK_ESTABLISHED: {
      ++s.websockets;
      session = &s.sessions.emplace_back();
      session->ws = wsi;
      *static_cast<Session**>(user) = session;
      OpenDoor(s, *session, *DoorFromPath(Header(wsi, WSI_TOKEN_GET_URI)));
      return 0;
    }
    case LWS_CALLBACK_RECEIVE: {
      if (!session || session->closing || s.options.read_only || !session->door) return 0;
      const std::string_view typed(static_cast<const char*>(in), len);
      for (std::size_t at = 0; at < typed.size(); at += 255)
        session->to_door += EncodeClientMessage(ClientMessageType::kKeys, typed.substr(at, 255));
      if (session->to_door.size() > kDoorQueueMax) {
        CloseSession(*session, "the door is not taking keys");
        return 0;
      }
      lws_callback_on_writable(session->door);
      return 0;
    }
    case LWS_CALLBACK_SERVER_WRITEABLE: {
      if (!session) return -1;
      if (!session->to_browser.empty()) {
        const std::size_t n = std::min(kReadChunk, session->to_browser.size());
        std::vector<unsigned char> buf(LWS_PRE + n);
        std::memcpy(buf.data() + LWS_PRE, session->to_browser.data(), n);
        if (lws_write(wsi, buf.data() + LWS_PRE, n, LWS_WRITE_BINARY) < int(n)) return -1;
        session->to_browser.erase(0, n);
        if (!session->to_browser.empty() || session->closing) lws_callback_on_writable(wsi);
        return 0;
      }
      if (session->closing) {
        lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL,
                         reinterpret_cast<unsigned char*>(session->close_reason.data()),
                         std::min<std::size_t>(session->close_reason.size(), 120));
        return -1;
      }
      return 0;
    }
    case LWS_CALLBACK_CLOSED: {
      if (!session) return 0;
      --s.websockets;
      if (session->door) {
        // Keys typed just before the browser went still reach the door.
        if (!session->to_door.empty())
          (void)!send(lws_get_socket_fd(session->door), session->to_door.data(), session->to_door.size(),
                      MSG_NOSIGNAL | MSG_DONTWAIT);
        lws_set_opaque_user_data(session->door, nullptr);
        KillAsync(session->door);
      }
      for (auto it = s.sessions.begin(); it != s.sessions.end(); ++it) {
        if (&*it == session) {
          s.sessions.erase(it);
          break;
        }
      }
      *static_cast<Session**>(user) = nullptr;
      return 0;
    }
    default:
      return 0;
  }
}

int DoorCallback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
  auto* session = static_cast<Session*>(lws_get_opaque_user_data(wsi));
  switch (reason) {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      return -1;
    case LWS_CALLBACK_RAW_RX_FILE: {
      if (!session) return -1;
      char buf[kReadChunk];
      const ssize_t n = recv(lws_get_socket_fd(wsi), buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
      if (n <= 0) return -1;
      session->door_spoke = true;
      session->to_browser.append(buf, std::size_t(n));
      if (session->to_browser.size() > kBrowserQueueMax) {
        Note("a browser that stopped reading was dropped");
        session->to_browser.clear();
        CloseSession(*session, "this browser fell too far behind");
        return -1;
      }
      lws_callback_on_writable(session->ws);
      return 0;
    }
    case LWS_CALLBACK_RAW_WRITEABLE_FILE: {
      if (!session) return -1;
      if (session->to_door.empty()) return 0;
      const ssize_t n = send(lws_get_socket_fd(wsi), session->to_door.data(), session->to_door.size(),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return -1;
      if (n > 0) session->to_door.erase(0, std::size_t(n));
      if (!session->to_door.empty()) lws_callback_on_writable(wsi);
      return 0;
    }
    case LWS_CALLBACK_RAW_CLOSE_FILE:
      if (session) {
        session->door = nullptr;
        CloseSession(*session, session->door_spoke ? "the door has ended"
                                                   : "the door refused this connection");
      }
      return 0;
    default:
      return 0;
  }
}

int SignalCallback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
  if (reason == LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION) return -1;
  if (reason == LWS_CALLBACK_RAW_RX_FILE) {
    signalfd_siginfo info{};
    while (read(lws_get_socket_fd(wsi), &info, sizeof info) == ssize_t(sizeof info)) {
    }
    Of(wsi).stopping = true;
    lws_cancel_service(lws_get_context(wsi));
  }
  return 0;
}

const lws_protocols kProtocols[] = {
    {"http", HttpCallback, sizeof(HttpState), 0, 0, nullptr, 0},
    {"parlance-list", ListCallback, 0, 1024, 0, nullptr, 0},
    {"parlance-console", ConsoleCallback, sizeof(Session*), 4096, 0, nullptr, 0},
    {"parlance-door", DoorCallback, 0, 0, 0, nullptr, 0},
    {"parlance-status", StatusCallback, 0, 0, 0, nullptr, 0},
    {"parlance-signals", SignalCallback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

void LwsLog(int level, const char* line) {
  if (level & LLL_ERR) std::fprintf(stderr, "parlance-console web: %s", line);
}

}  // namespace

int RunWebServer(const WebOptions& options) {
  Server s;
  s.options = options;
  s.tls = !options.tls_cert.empty();
  s.next_round.server = s.deadline.server = &s;
  lws_set_log_level(LLL_ERR, LwsLog);

  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&mask, sig);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const int sigfd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  if (sigfd < 0) {
    Note(std::string("cannot watch for signals: ") + std::strerror(errno));
    return 1;
  }

  lws_context_creation_info info{};
  info.port = options.listen.port;
  info.iface = options.listen.host.c_str();
  info.protocols = kProtocols;
  info.user = &s;
  info.gid = -1;
  info.uid = -1;
  info.timeout_secs = kHandshakeSeconds;
  info.timeout_secs_ah_idle = kHandshakeSeconds;  // a connection that never speaks, too
  info.keepalive_timeout = kHandshakeSeconds;
  info.fd_limit_per_thread = kMaxDescriptors;
  info.max_http_header_data = 4096;
  info.alpn = "http/1.1";
  info.options = LWS_SERVER_OPTION_DISABLE_IPV6 * !options.listen.ipv6;
  if (s.tls) {
    info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.ssl_cert_filepath = options.tls_cert.c_str();
    info.ssl_private_key_filepath = options.tls_key.c_str();
  }
  s.context = lws_create_context(&info);
  if (!s.context) {
    Note("cannot listen on " + UrlHost(options.listen) + (s.tls ? " (or read the certificate and key)" : ""));
    close(sigfd);
    return 1;
  }
  s.vhost = lws_get_vhost_by_name(s.context, "default");
  lws_sock_file_fd_type desc{};
  desc.filefd = sigfd;
  if (!s.vhost || !lws_adopt_descriptor_vhost(s.vhost, LWS_ADOPT_RAW_FILE_DESC, desc, "parlance-signals", nullptr)) {
    Note("cannot start serving");
    lws_context_destroy(s.context);
    return 1;
  }
  ListenAddress bound = options.listen;
  bound.port = lws_get_vhost_listen_port(s.vhost);
  std::printf("%s://%s/#token=%s\n", s.tls ? "https" : "http", UrlHost(bound).c_str(), options.token.c_str());
  std::fflush(stdout);
  while (!s.stopping) {
    if (lws_service(s.context, 0) < 0) break;
  }
  s.stopping = true;
  lws_context_destroy(s.context);
  return 0;
}

}  // namespace parlance::web
