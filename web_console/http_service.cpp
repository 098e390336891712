// HTTP: the page's own files, served to anyone; anything else is refused,
// the token deciding only which refusal.
#include <algorithm>
#include <cstring>

#include "web_console/serving.h"
#include "web_console/web_assets.h"

namespace parlance::web {
namespace {

constexpr std::string_view kSecurityHeaders[][2] = {
    {"content-security-policy:",
     "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; img-src 'self' data:; "
     "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
    {"x-content-type-options:", "nosniff"},
    {"x-frame-options:", "DENY"},
    {"referrer-policy:", "no-referrer"},
    {"cache-control:", "no-store"},
};

// A request whose Host is not this server's: never one of our pages'.
constexpr unsigned kMisdirected = 421;

struct HttpState {
  const char* body;
  std::size_t size, sent;
};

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

}  // namespace

std::size_t HttpStateSize() { return sizeof(HttpState); }

int HttpCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  auto* st = static_cast<HttpState*>(user);
  switch (reason) {
    case LWS_CALLBACK_SERVER_NEW_CLIENT_INSTANTIATED:
      if (Of(wsi).adopting) break;  // a door's socket or the signals, not a browser's
      // A connection that says nothing is let go of as one that stops mid-request is.
      lws_set_timeout(wsi, PENDING_TIMEOUT_HTTP_CONTENT, kHandshakeSeconds);
      HalfOpen(Of(wsi), wsi);
      break;
    case LWS_CALLBACK_WSI_DESTROY:
      Settled(Of(wsi), wsi);
      break;
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      return -1;  // a WebSocket that named none of ours
    case LWS_CALLBACK_HTTP_CONFIRM_UPGRADE:
      Settled(Of(wsi), wsi);
      if (HostIsOurs(wsi)) return 0;
      lws_return_http_status(wsi, kMisdirected, nullptr);
      return -1;
    case LWS_CALLBACK_HTTP: {
      Settled(Of(wsi), wsi);
      if (!HostIsOurs(wsi)) return Respond(wsi, st, kMisdirected, "text/plain", "421 Misdirected Request\n");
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
      if (lws_http_transaction_completed(wsi)) return -1;
      HalfOpen(Of(wsi), wsi);  // kept alive: waiting for its next request
      return 0;
    }
    default:
      break;
  }
  return lws_callback_http_dummy(wsi, reason, user, in, len);
}

}  // namespace parlance::web
