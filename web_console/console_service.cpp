// A console session: one browser's WebSocket relayed to one door's socket,
// keys one way and the door's screen the other, each side queued within its
// bound. What the door sends is read in one place, FromDoor.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "console_protocol/console_path.h"
#include "console_protocol/console_protocol.h"
#include "web_console/serving.h"

namespace parlance::web {
namespace {

constexpr std::size_t kBrowserQueueMax = 1 << 20;  // a browser further behind is dropped
constexpr std::size_t kDoorQueueMax = 64 << 10;    // keys a door has not taken yet
constexpr std::string_view kTerm = "xterm-256color";  // xterm.js, for a shell run on the page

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
  session.door = Adopt(s, fd, "parlance-door");
  if (!session.door) {
    close(fd);
    CloseSession(session, "the door could not be reached");
    return;
  }
  lws_set_opaque_user_data(session.door, &session);
  // A read-only server's sessions are views: the door takes no key from them,
  // and none is ever sent.
  session.to_door = s.options.read_only
                        ? EncodeClientMessage(ClientMessageType::kView, kProtocolVersion) + EncodeWindowSize(25, 80)
                        : EncodeClientMessage(ClientMessageType::kAttach, kProtocolVersion) + EncodeWindowSize(25, 80) +
                              EncodeClientMessage(ClientMessageType::kTerm, kTerm);
  lws_callback_on_writable(session.door);
}

// What the door sent, on its way to the browser; -1 to let the door go.
int FromDoor(Session& session, std::string_view bytes) {
  session.door_spoke = true;
  if (!session.decoder.Feed(bytes)) {
    CloseSession(session, "the door sent a message this server cannot read");
    return -1;
  }
  if (!session.from_door.ended.empty()) {
    CloseSession(session, session.from_door.ended);
    return -1;
  }
  if (session.to_browser.size() > kBrowserQueueMax) {
    Note("a browser that stopped reading was dropped");
    session.to_browser.clear();
    CloseSession(session, "this browser fell too far behind");
    return -1;
  }
  lws_callback_on_writable(session.ws);
  return 0;
}

}  // namespace

void ConsoleOpened(Browser& b, const DoorRef& door) {
  Server& s = b.server;
  Session& session = s.sessions.emplace_back();
  session.ws = b.wsi;
  b.session = &session;
  OpenDoor(s, session, door);
}

void ConsoleKeys(Browser& b, std::string_view typed) {
  Session* session = b.session;
  if (!session || session->closing || b.server.options.read_only || !session->door) return;
  for (std::size_t at = 0; at < typed.size(); at += 255)
    session->to_door += EncodeClientMessage(ClientMessageType::kKeys, typed.substr(at, 255));
  if (session->to_door.size() > kDoorQueueMax) {
    CloseSession(*session, "the door is not taking keys");
    return;
  }
  lws_callback_on_writable(session->door);
}

bool ConsoleNext(Browser& b) {
  Session* session = b.session;
  if (!session) return false;
  if (!session->to_browser.empty()) {
    const std::size_t n = std::min(kReadChunk, session->to_browser.size());
    b.out += websocket::EncodeFrame(websocket::Opcode::kBinary, std::string_view(session->to_browser).substr(0, n));
    session->to_browser.erase(0, n);
    return true;
  }
  if (session->closing) EndWebSocket(b, websocket::kCloseNormal, session->close_reason);
  return false;
}

void ConsoleClosed(Browser& b) {
  Server& s = b.server;
  Session* session = b.session;
  if (!session) return;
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
  b.session = nullptr;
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
      return FromDoor(*session, std::string_view(buf, std::size_t(n)));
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

}  // namespace parlance::web
