// The web console's access rules.
#include "web_console/web_access.h"

#include <cstdint>

#include "websocket/http_request.h"

namespace parlance::web {
namespace {

// Decides who may open a console and which door a path names. AdmitHandshake takes the token out
// of the offered subprotocols, compares it with the server's, then requires the Origin to agree
// with the Host. DoorFromPath splits a path into a folder digit and a socket name, which
// DoorSocketName vets. Letter case is folded for ASCII alone, whatever the locale, and never for
// tokens.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// The loop runs over the whole of the server's token, so the number of steps does not depend on
// where the first difference lies or on how long the presented text is. A difference in length is
// recorded in diff at the start, and later bits are only added.
bool SameSecret(std::string_view presented, std::string_view token, std::size_t* looked_at) {
  // No early way out: the differences are gathered, then judged once.
  volatile uint8_t diff = presented.size() == token.size() ? 0 : 1;
  std::size_t looked = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const uint8_t p = i < presented.size() ? uint8_t(presented[i]) : 0;
    diff = diff | uint8_t(p ^ uint8_t(token[i]));
    ++looked;
  }
  if (looked_at) *looked_at = looked;
  // Two empty strings would leave diff at 0, so an empty token is refused here.
  return diff == 0 && !token.empty();
}

// An empty token counts as missing, not wrong.
TokenCheck CheckToken(const std::optional<std::string>& presented, std::string_view token) {
  if (!presented || presented->empty()) return TokenCheck::kMissing;
  return SameSecret(*presented, token) ? TokenCheck::kRight : TokenCheck::kWrong;
}

std::optional<std::string> TokenFromAuthorization(std::string_view header) {
  header = websocket::TrimHeaderSpace(header);
  constexpr std::string_view kScheme = "Bearer ";
  if (header.size() <= kScheme.size() || !SameIgnoringCase(header.substr(0, kScheme.size()), kScheme))
    return std::nullopt;
  const std::string_view token = websocket::TrimHeaderSpace(header.substr(kScheme.size()));
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

std::optional<std::string> TokenFromProtocols(std::string_view header) {
  const auto name = websocket::FirstListed(header, [](std::string_view name) {
    return name.size() > kTokenPrefix.size() && name.starts_with(kTokenPrefix);
  });
  if (!name) return std::nullopt;
  return std::string(name->substr(kTokenPrefix.size()));
}

bool OriginMatches(std::string_view origin, std::string_view host, bool tls) {
  const std::string_view scheme = tls ? "https://" : "http://";
  // An origin of "null", or a scheme with nothing after it, fails here.
  if (host.empty() || origin.size() <= scheme.size() || !SameIgnoringCase(origin.substr(0, scheme.size()), scheme))
    return false;
  const std::string_view rest = origin.substr(scheme.size());
  if (rest.find_first_of("/?#@ ") != std::string_view::npos) return false;
  return SameIgnoringCase(rest, host);
}

// The Origin is held against the request's own Host, so that Host must be checked beforehand, as
// Admit does with HostIsOurs.
bool AdmitHandshake(const Handshake& h, std::string_view token, bool tls) {
  return CheckToken(TokenFromProtocols(h.protocols), token) == TokenCheck::kRight &&
         OriginMatches(h.origin, h.host, tls);
}

std::optional<std::string> DoorSocketName(std::string_view name) {
  constexpr std::size_t kLongest = 64;
  // The shortest name that passes has six characters, such as "a.sock". With no leading dot and no
  // '/', the name stays inside the folder SocketPath joins it to.
  if (name.size() > kLongest || name.size() <= 5 || !name.ends_with(".sock") || name.front() == '.')
    return std::nullopt;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return std::nullopt;
  }
  return std::string(name);
}

std::optional<DoorRef> DoorFromPath(std::string_view path) {
  constexpr std::string_view kPrefix = "/console/";
  // "/console/2/a.sock" gives folder 2 and "a.sock". The digit may exceed the folders configured,
  // so the caller must check it before indexing.
  if (!path.starts_with(kPrefix) || path.size() < kPrefix.size() + 2) return std::nullopt;
  const char f = path[kPrefix.size()];
  if (f < '0' || f > '9' || path[kPrefix.size() + 1] != '/') return std::nullopt;
  auto name = DoorSocketName(path.substr(kPrefix.size() + 2));
  if (!name) return std::nullopt;
  return DoorRef{std::size_t(f - '0'), *name};
}

}  // namespace parlance::web
