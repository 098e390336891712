// The listen address and its rule.
#include "web_console/listen_address.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <netinet/in.h>

namespace parlance::web {

// Turns the listen setting into a numeric address, decides whether serving there is allowed, and
// matches a request's Host against it. ParseListen splits off the port, lets inet_pton judge the
// host, and sets the loopback flag from the parsed bytes. ListenRefusal and HostIsOurs both rely
// on that flag. HostIsOurs also compares ports, so a port of 0 must be replaced by the one really
// bound before requests are matched.
std::optional<ListenAddress> ParseListen(std::string_view text) {
  ListenAddress a;
  std::string_view host, port;
  if (text.starts_with('[')) {
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    a.ipv6 = true;
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  // Five digits at most, so stoi sees no more than 99999 and cannot overflow.
  a.port = std::stoi(std::string(port));
  if (a.port > 65535) return std::nullopt;
  if (host.find('\0') != std::string_view::npos) return std::nullopt;  // inet_pton would stop at it
  if (!a.ipv6 && host == "localhost") host = "127.0.0.1";
  a.host = std::string(host);
  if (a.ipv6) {
    in6_addr v6{};
    if (inet_pton(AF_INET6, a.host.c_str(), &v6) != 1) return std::nullopt;
    in6_addr lo = IN6ADDR_LOOPBACK_INIT;
    a.loopback = std::memcmp(&v6, &lo, sizeof v6) == 0;
  } else {
    in_addr v4{};
    if (inet_pton(AF_INET, a.host.c_str(), &v4) != 1) return std::nullopt;
    a.loopback = (ntohl(v4.s_addr) >> 24) == 127;
  }
  return a;
}

std::string UrlHost(const ListenAddress& a) {
  return (a.ipv6 ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port);
}

std::optional<std::string> ListenRefusal(const ListenAddress& a, bool tls, bool insecure_plain_http) {
  if (a.loopback || tls || insecure_plain_http) return std::nullopt;
  return UrlHost(a) +
         " is reachable from the network: give --tls-cert and --tls-key, or --insecure-plain-http "
         "when a TLS proxy of your own stands in front";
}

bool HostIsOurs(std::string_view host, const ListenAddress& bound, const std::vector<std::string>& names, bool tls) {
  std::string_view name = host;
  int port = tls ? 443 : 80;
  const std::size_t colon = host.rfind(':');
  // A ']' after the last colon means the colon belongs to the address: "[::1]" is all name and
  // keeps the scheme's port, while "[::1]:8023" splits into "[::1]" and 8023.
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
    const std::string_view digits = host.substr(colon + 1);
    // The port as a browser writes it: digits, no leading zero.
    if (digits.empty() || digits.size() > 5 || digits.front() == '0' ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    port = std::stoi(std::string(digits));
    name = host.substr(0, colon);
  }
  if (port != bound.port || name.empty()) return false;
  // Names are compared as text, ignoring case, so another spelling of the same address does not
  // match. The casts keep tolower from getting a negative value.
  const auto same = [&](std::string_view ours) {
    if (ours.size() != name.size()) return false;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(ours[i])) != std::tolower(static_cast<unsigned char>(name[i])))
        return false;
    }
    return true;
  };
  if (same(bound.ipv6 ? "[" + bound.host + "]" : bound.host)) return true;
  if (bound.loopback && same("localhost")) return true;
  for (const std::string& n : names) {
    if (same(n)) return true;
  }
  return false;
}

}  // namespace parlance::web
