// A browser's connection, an lws raw socket (TLS, when on, is lws's): its
// requests read by our own reader and answered or upgraded; once it is a
// WebSocket every client frame passes our decoder, so one unmasked,
// malformed, too long or not UTF-8 ends the connection with the code RFC
// 6455 gives. Out goes one frame or one piece of a response at a time.
#include <algorithm>
#include <cstring>
#include <sys/socket.h>

#include "web_console/serving.h"

namespace parlance::web {
namespace {

Browser* BrowserOf(void* user) { return user ? *static_cast<Browser**>(user) : nullptr; }

void Upgrade(Browser& b, const websocket::HttpRequest& r) {
  Server& s = b.server;
  if (!HostIsOurs(s, r)) return Refuse(b, 421, true, r.version);
  if (r.Header("sec-websocket-version") != "13" || r.Header("sec-websocket-key").empty())
    return Refuse(b, 400, true, r.version);
  const bool list = PathOf(r) == "/list";
  if (!Admit(s, r, list ? "/list" : "")) return Refuse(b, 403, true, r.version);
  b.out += UpgradeResponse(r, list ? kListProtocol : kConsoleProtocol);
  lws_set_timeout(b.wsi, NO_PENDING_TIMEOUT, 0);  // a WebSocket may stay as long as it likes
  lws_callback_on_writable(b.wsi);
  ++s.websockets;
  if (list) {
    b.kind = Browser::Kind::kList;
    ListOpened(b);
  } else {
    b.kind = Browser::Kind::kConsole;
    ConsoleOpened(b, *DoorFromPath(PathOf(r)));
  }
}

// Reads the next request from `in`; once it is whole it is answered or
// upgraded, and what follows it waits (or, after an upgrade, is frames).
void ReadRequest(Browser& b, std::string_view in) {
  const std::size_t taken = b.request.Feed(in);
  const auto state = b.request.state();
  if (state == websocket::RequestReader::State::kMore) return;
  Settled(b.server, b.wsi);
  // The answer must keep moving: a browser that reads none of it for as
  // long as a request may take is let go of.
  lws_set_timeout(b.wsi, PENDING_TIMEOUT_HTTP_CONTENT, kHandshakeSeconds);
  if (state != websocket::RequestReader::State::kDone)
    return Refuse(b, state == websocket::RequestReader::State::kTooLarge ? 431 : 400, true);
  const websocket::HttpRequest r = b.request.request();
  b.request.Reset();
  in.remove_prefix(taken);
  if (r.WantsWebSocket()) {
    Upgrade(b, r);
    if (b.kind != Browser::Kind::kHttp) b.frames.Feed(in);
    return;
  }
  Answer(b, r);
  b.pending_in.assign(in);
}

int Received(Browser& b, std::string_view in) {
  if (b.ending || b.lingering) return 0;  // the end is on its way: nothing more is read
  if (b.kind != Browser::Kind::kHttp) {
    b.frames.Feed(in);
    return 0;
  }
  if (b.answering) {
    // Pipelined: kept for when the answer is out, within the bound of a request.
    if (b.pending_in.size() + in.size() > kRequestMax) return -1;
    b.pending_in.append(in);
    return 0;
  }
  ReadRequest(b, in);
  return 0;
}

// The next bytes to go, when what was queued has gone.
void Refill(Browser& b) {
  if (b.kind == Browser::Kind::kHttp) {
    const std::size_t n = std::min(kReadChunk, b.body.size());
    b.out.append(b.body.substr(0, n));
    b.body.remove_prefix(n);
    return;
  }
  if (b.pong_due) {
    b.out = websocket::EncodeFrame(websocket::Opcode::kPong, b.pong);
    b.pong_due = false;
    return;
  }
  if (b.ending) return;
  if (b.close_frame.empty() && SendNext(b)) return;
  if (!b.close_frame.empty()) {
    b.out.swap(b.close_frame);
    b.close_frame.clear();
    b.ending = true;
  }
}

// All this server had to say is out: the browser is given a moment to
// close its side, so that it reads our last bytes rather than a reset.
void Linger(Browser& b) {
  b.lingering = true;
  if (!lws_is_ssl(b.wsi)) shutdown(lws_get_socket_fd(b.wsi), SHUT_WR);
  lws_set_timeout(b.wsi, PENDING_TIMEOUT_CLOSE_SEND, kLingerSeconds);
}

int Writable(Browser& b) {
  if (b.lingering) return 0;
  if (b.out.empty()) Refill(b);
  if (!b.out.empty()) {
    const std::size_t n = std::min(kReadChunk, b.out.size());
    unsigned char buf[LWS_PRE + kReadChunk];  // lws wants room before what it writes
    std::memcpy(buf + LWS_PRE, b.out.data(), n);
    if (lws_write(b.wsi, buf + LWS_PRE, n, LWS_WRITE_RAW) < int(n)) return -1;
    b.out.erase(0, n);
    if (b.answering) lws_set_timeout(b.wsi, PENDING_TIMEOUT_HTTP_CONTENT, kHandshakeSeconds);
    lws_callback_on_writable(b.wsi);
    return 0;
  }
  if (b.kind == Browser::Kind::kHttp && b.answering) {
    b.answering = false;
    if (!b.keep_alive) {
      b.ending = true;
    } else {
      // Kept alive: waiting for its next request, which may be here already.
      HalfOpen(b.server, b.wsi);
      lws_set_timeout(b.wsi, PENDING_TIMEOUT_HTTP_KEEPALIVE_IDLE, kHandshakeSeconds);
      std::string waiting;
      waiting.swap(b.pending_in);
      if (!waiting.empty()) ReadRequest(b, waiting);
    }
  }
  if (b.ending) Linger(b);
  return 0;
}

}  // namespace

void Browser::Message(bool, std::string_view payload) {
  if (kind == Kind::kConsole) ConsoleKeys(*this, payload);
  // The list takes no input.
}

void Browser::Ping(std::string_view payload) {
  pong.assign(payload);  // only the latest is answered, as RFC 6455 allows
  pong_due = true;
  lws_callback_on_writable(wsi);
}

void Browser::Close(uint16_t code, std::string_view) {
  EndWebSocket(*this, code == websocket::kCloseNoStatus ? websocket::kCloseNormal : code, "");
}

void Browser::Fault(uint16_t code, std::string_view why) { EndWebSocket(*this, code, why); }

void EndWebSocket(Browser& b, uint16_t code, std::string_view reason) {
  if (b.ending || !b.close_frame.empty()) return;
  b.close_frame = websocket::EncodeClose(code, reason);
  lws_callback_on_writable(b.wsi);
}

bool SendNext(Browser& b) {
  switch (b.kind) {
    case Browser::Kind::kList:
      return ListNext(b);
    case Browser::Kind::kConsole:
      return ConsoleNext(b);
    default:
      return false;
  }
}

int BrowserCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  Browser* b = BrowserOf(user);
  switch (reason) {
    case LWS_CALLBACK_RAW_ADOPT: {
      if (!Admitted(Of(wsi))) return -1;
      b = new Browser(Of(wsi), wsi);
      *static_cast<Browser**>(user) = b;
      // A connection that says nothing is let go of as one that stops mid-request is.
      lws_set_timeout(wsi, PENDING_TIMEOUT_HTTP_CONTENT, kHandshakeSeconds);
      HalfOpen(b->server, wsi);
      return 0;
    }
    case LWS_CALLBACK_RAW_RX:
      if (!b) return -1;
      return Received(*b, std::string_view(static_cast<const char*>(in), len));
    case LWS_CALLBACK_RAW_WRITEABLE:
      if (!b) return -1;
      return Writable(*b);
    case LWS_CALLBACK_RAW_CLOSE: {
      Settled(Of(wsi), wsi);
      if (!b) return 0;
      --Of(wsi).connections;
      if (b->kind == Browser::Kind::kList) ListClosed(*b);
      if (b->kind == Browser::Kind::kConsole) ConsoleClosed(*b);
      delete b;
      *static_cast<Browser**>(user) = nullptr;
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace parlance::web
