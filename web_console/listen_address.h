// Where the web console listens, and whether it may: off the loopback
// interface the console is a login reachable from the network, so it needs
// TLS, or the sysop's word that a TLS proxy of their own stands in front.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlance::web {

inline constexpr std::string_view kDefaultListen = "127.0.0.1:8023";

struct ListenAddress {
  std::string host;  // numeric: "127.0.0.1", "::1", "0.0.0.0"
  int port = 0;
  bool ipv6 = false;
  bool loopback = false;
};

// "ADDR:PORT" with a numeric IPv4 address, "[IPv6]:PORT", or
// "localhost:PORT" (taken as 127.0.0.1); port 0-65535, 0 for any free one.
// nullopt otherwise.
std::optional<ListenAddress> ParseListen(std::string_view text);

// The address as a URL's host part: "127.0.0.1:8023", "[::1]:8023".
std::string UrlHost(const ListenAddress& a);

// Why the server must not start on this address with these settings, or
// nullopt when it may.
std::optional<std::string> ListenRefusal(const ListenAddress& a, bool tls, bool insecure_plain_http);

// Whether a request's Host names this server: the port it listens on (a
// Host without one means the scheme's own, 80 or 443), and the address it
// listens on, "localhost" when that is a loopback one, or one of the names
// the sysop gave (--host-name). Anything else is a request meant for
// another server, or a page of another site that a DNS answer pointed here.
bool HostIsOurs(std::string_view host, const ListenAddress& bound, const std::vector<std::string>& names, bool tls);

}  // namespace parlance::web
