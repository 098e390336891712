// The helpers the server's parts share, and the handshake rule every
// WebSocket passes.
#include <cstdio>
#include <cstddef>
#include <cstring>

#include "web_console/serving.h"

namespace parlance::web {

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

lws* Adopt(Server& s, int fd, const char* protocol) {
  lws_sock_file_fd_type desc{};
  desc.filefd = fd;
  s.adopting = true;  // lws tells the HTTP protocol of it as of a connection accepted
  lws* wsi = lws_adopt_descriptor_vhost(s.vhost, LWS_ADOPT_RAW_FILE_DESC, desc, protocol, nullptr);
  s.adopting = false;
  return wsi;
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

void Settled(Server& s, lws* wsi) {
  const auto it = s.half_open_at.find(wsi);
  if (it == s.half_open_at.end()) return;
  s.half_open.erase(it->second);
  s.half_open_at.erase(it);
}

bool HostIsOurs(lws* wsi) {
  const Server& s = Of(wsi);
  return HostIsOurs(Header(wsi, WSI_TOKEN_HOST), s.bound, s.options.host_names, s.tls);
}

bool Admit(lws* wsi, std::string_view path_wanted) {
  Server& s = Of(wsi);
  if (!HostIsOurs(wsi)) return false;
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

}  // namespace parlance::web
