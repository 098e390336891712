// HTTP: the page's own files, served to anyone; anything else is refused,
// the token deciding only which refusal. Each answer is queued on the
// browser's connection, its body sent from the built-in file as the socket
// takes it.
#include <algorithm>
#include <cstring>
#include <map>

#include "web_console/serving.h"
#include "web_console/web_assets.h"

namespace parlance::web {
namespace {

constexpr std::string_view kSecurityHeaders[][2] = {
    {"content-security-policy",
     "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; img-src 'self' data:; "
     "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
    {"x-content-type-options", "nosniff"},
    {"x-frame-options", "DENY"},
    {"referrer-policy", "no-referrer"},
    {"cache-control", "no-store"},
};

std::string_view StatusText(unsigned status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 421: return "Misdirected Request";  // a Host that is not this server's
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

// Queues the head and the body; `close` ends the connection after them.
void Respond(Browser& b, std::string_view version, unsigned status, std::string_view type, std::string_view body,
             bool close) {
  std::string head = std::string(version) + " " + std::to_string(status) + " " + std::string(StatusText(status)) +
                     "\r\ncontent-type: " + std::string(type) + "\r\ncontent-length: " + std::to_string(body.size()) +
                     "\r\n";
  for (const auto& h : kSecurityHeaders) head += std::string(h[0]) + ": " + std::string(h[1]) + "\r\n";
  if (close) head += "connection: close\r\n";
  head += "\r\n";
  b.out += head;
  b.body = body;
  b.answering = true;
  b.keep_alive = !close;
  lws_callback_on_writable(b.wsi);
}

}  // namespace

void Refuse(Browser& b, unsigned status, bool close, std::string_view version) {
  // The body is its status line's words, kept for as long as it is sent.
  static const std::map<unsigned, std::string> texts = [] {
    std::map<unsigned, std::string> t;
    for (unsigned s : {400, 401, 403, 404, 421, 431}) t[s] = std::to_string(s) + " " + std::string(StatusText(s)) + "\n";
    return t;
  }();
  const auto it = texts.find(status);
  Respond(b, version, status, "text/plain", it != texts.end() ? it->second : texts.at(431), close);
}

void Answer(Browser& b, const websocket::HttpRequest& r) {
  // A body is never read, so the connection cannot be read past it.
  const bool close = !r.KeepAlive() || r.HasBody();
  if (!HostIsOurs(b.server, r)) return Refuse(b, 421, close, r.version);
  if (const Asset* a = FindAsset(PathOf(r)); a && r.method == "GET")
    return Respond(b, r.version, 200, a->type, a->body, close);
  // Nothing else is served; the token decides only which refusal.
  const auto presented = TokenFromAuthorization(r.Header("authorization"));
  if (CheckToken(presented, b.server.options.token) != TokenCheck::kRight) return Refuse(b, 401, close, r.version);
  Refuse(b, 404, close, r.version);
}

std::string UpgradeResponse(const websocket::HttpRequest& r, std::string_view protocol) {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
         websocket::AcceptKey(r.Header("sec-websocket-key")) + "\r\nSec-WebSocket-Protocol: " + std::string(protocol) +
         "\r\n\r\n";
}

}  // namespace parlance::web
