// The helpers the server's parts share, and the handshake rule every
// WebSocket passes.
#include <cstdio>
#include <cstddef>
#include <cstring>

#include "web_console/serving.h"

namespace parlance::web {

std::string SocketPath(const Server& s, const DoorRef& door) { return s.options.folders[door.folder] + "/" + door.name; }

Server& Of(lws* wsi) { return *static_cast<Server*>(lws_context_user(lws_get_context(wsi))); }

void Note(const std::string& what) { std::fprintf(stderr, "parlance-console web: %s\n", what.c_str()); }

void KillAsync(lws* wsi) { lws_set_timeout(wsi, PENDING_TIMEOUT_KILLED_BY_PARENT, LWS_TO_KILL_ASYNC); }

lws* Adopt(Server& s, int fd, const char* protocol) {
  lws_sock_file_fd_type desc{};
  desc.filefd = fd;
  return lws_adopt_descriptor_vhost(s.vhost, LWS_ADOPT_RAW_FILE_DESC, desc, protocol, nullptr);
}

void HalfOpen(Server& s, lws* wsi) {
  if (s.half_open_at.count(wsi)) return;
  const lws_usec_t now = lws_now_usecs();
  s.half_open_at[wsi] = s.half_open.insert(s.half_open.end(), {wsi, now});
  while (s.half_open.size() > kMaxHalfOpen && now - s.half_open.front().since >= kHalfOpenGrace) {
    lws* oldest = s.half_open.front().wsi;
    Settled(s, oldest);
    KillAsync(oldest);
  }
}

bool Admitted(Server& s) {
  ++s.connections;
  if (s.connections <= kMaxBrowserConnections) return true;
  if (s.half_open.empty()) {
    --s.connections;  // never counted as one: its close comes with no browser
    return false;
  }
  // Past the bound even the young are let go of, oldest first, and at
  // once: a burst accepted in one pass of the loop must not outgrow it.
  lws* oldest = s.half_open.front().wsi;
  Settled(s, oldest);
  lws_set_timeout(oldest, PENDING_TIMEOUT_KILLED_BY_PARENT, LWS_TO_KILL_SYNC);
  return true;
}

void Settled(Server& s, lws* wsi) {
  const auto it = s.half_open_at.find(wsi);
  if (it == s.half_open_at.end()) return;
  s.half_open.erase(it->second);
  s.half_open_at.erase(it);
}

bool HostIsOurs(const Server& s, const websocket::HttpRequest& r) {
  return HostIsOurs(r.Header("host"), s.bound, s.options.host_names, s.tls);
}

std::string_view PathOf(const websocket::HttpRequest& r) {
  return std::string_view(r.target).substr(0, r.target.find('?'));
}

namespace {

// Whether the offered subprotocols ("a, b, c") name `wanted`.
bool Offers(std::string_view offered, std::string_view wanted) {
  return websocket::FirstListed(offered, [&](std::string_view name) { return name == wanted; }).has_value();
}

}  // namespace

bool Admit(Server& s, const websocket::HttpRequest& r, std::string_view path_wanted) {
  if (!HostIsOurs(s, r)) return false;
  const std::string origin = r.Header("origin"), host = r.Header("host"), protocols = r.Header("sec-websocket-protocol");
  if (!AdmitHandshake({origin, host, protocols}, s.options.token, s.tls)) return false;
  const std::string_view path = PathOf(r);
  if (path_wanted.empty()) {
    const auto door = DoorFromPath(path);
    if (!door || door->folder >= s.options.folders.size() || !Offers(protocols, kConsoleProtocol)) return false;
  } else if (path != path_wanted || !Offers(protocols, kListProtocol)) {
    return false;
  }
  if (s.websockets >= kMaxWebSockets) {
    Note("a browser was turned away: " + std::to_string(kMaxWebSockets) + " are connected");
    return false;
  }
  return true;
}

}  // namespace parlance::web
