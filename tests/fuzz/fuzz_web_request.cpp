// Fuzzes what a browser (or anything on the network) hands the web console:
// the handshake's Origin, Host and subprotocols, the Authorization header,
// the path naming a door, and a listen address. A handshake is admitted
// only with the very token and the page's own origin; a door named is a
// plain socket name; an address read back as written reads the same; a
// Host is ours only when it names the address or a name given.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "web_console/listen_address.h"
#include "web_console/web_access.h"

#define FUZZ_TARGET_NAME "fuzz_web_request"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::vector<std::string_view> Fields(std::string_view in) {
  std::vector<std::string_view> f;
  for (;;) {
    const std::size_t nl = in.find('\n');
    f.push_back(in.substr(0, nl));
    if (nl == std::string_view::npos) break;
    in.remove_prefix(nl + 1);
  }
  f.resize(6);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace parlance::web;
  const auto f = Fields(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string token(64, '7');
  const std::string_view origin = f[0], host = f[1], protocols = f[2], auth = f[3], path = f[4], listen = f[5];

  for (bool tls : {false, true}) {
    if (AdmitHandshake({origin, host, protocols}, token, tls)) {
      Check(TokenFromProtocols(protocols) == token, "admitted without the token");
      Check(OriginMatches(origin, host, tls), "admitted from another origin");
    }
  }
  if (const auto t = TokenFromProtocols(protocols)) {
    Check(!t->empty() && protocols.find(std::string(kTokenPrefix) + *t) != std::string_view::npos,
          "a token that was not offered");
  }
  if (const auto t = TokenFromAuthorization(auth)) {
    Check(!t->empty() && t->front() != ' ' && t->back() != ' ', "a token with blanks around it");
    Check(CheckToken(*t, token) != TokenCheck::kMissing, "a token found is not missing");
  }
  if (const auto door = DoorFromPath(path)) {
    Check(door->name.find('/') == std::string::npos && door->name.front() != '.' && door->name.ends_with(".sock"),
          "a door name that leaves the folder");
    Check(door->folder < 10 && path == "/console/" + std::to_string(door->folder) + "/" + door->name,
          "a door name that is not the path's own");
  }
  if (const auto a = ParseListen(listen)) {
    const auto again = ParseListen(UrlHost(*a));
    Check(again && again->host == a->host && again->port == a->port && again->loopback == a->loopback,
          "an address that does not read back");
    Check(a->loopback || ListenRefusal(*a, false, false).has_value(), "plain HTTP off the loopback");
    for (bool tls : {false, true}) {
      if (!HostIsOurs(host, *a, {"bbs.example.org"}, tls)) continue;
      // Names are matched whatever their case, the address as written too.
      const auto lowered = [](std::string text) {
        for (char& c : text) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return text;
      };
      const std::string lower = lowered(std::string(host));
      const std::string ours = lowered(a->ipv6 ? "[" + a->host + "]" : a->host);
      Check(lower.starts_with(ours) || lower.starts_with("bbs.example.org") ||
                (a->loopback && lower.starts_with("localhost")),
            "a Host of another name taken as ours");
      Check(lower.ends_with(":" + std::to_string(a->port)) || a->port == (tls ? 443 : 80),
            "a Host of another port taken as ours");
    }
  }
  return 0;
}
