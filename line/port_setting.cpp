// Parses a PARLANCE_COM<n> value into a PortSetting.
#include "line/port_setting.h"

#include <charconv>

namespace parlance {
namespace {

// Decimal digits only, no sign, no spaces; value in [lo, hi].
std::optional<long> ParseNumber(std::string_view s, long lo, long hi) {
  // Ten digits are enough for the largest bound passed in, 2147483647. Leading zeros are accepted
  // within that length: "0080" reads as 80.
  if (s.empty() || s.size() > 10) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  long v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// HOST:PORT, where HOST is a name, an IPv4 address or [an IPv6 address].
bool ParseHostPort(std::string_view s, PortSetting& out) {
  // Splitting at the last colon keeps a bracketed address whole: "[::1]:23" gives host "[::1]" and
  // port 23.
  auto colon = s.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = s.substr(0, colon);
  auto port = ParseNumber(s.substr(colon + 1), 1, 65535);
  if (!port) return false;
  if (!host.empty() && host.front() == '[') {
    // Three characters are the least that leave something between the brackets, so "[]" is
    // refused. The brackets are then stripped, and "::1" is what gets stored.
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
    if (host.find_first_of("[]") != std::string_view::npos) return false;
  } else if (host.find_first_of(":[]") != std::string_view::npos) {
    return false;  // an IPv6 address must be bracketed
  }
  if (host.empty() || host.find_first_of(" \t/") != std::string_view::npos) return false;
  out.host = std::string(host);
  out.port = uint16_t(*port);
  return true;
}

bool StartsWith(std::string_view s, std::string_view prefix, std::string_view& rest) {
  // substr stops at the end of a shorter string, so that simply compares unequal. rest is set only
  // on a match, which lets callers chain tests on one variable.
  if (s.substr(0, prefix.size()) != prefix) return false;
  rest = s.substr(prefix.size());
  return true;
}

}  // namespace

bool CallerOnStdio(const std::vector<std::string_view>& environment) {
  for (std::string_view entry : environment) {
    std::string_view rest;
    if (!StartsWith(entry, "PARLANCE_COM", rest)) continue;
    const auto eq = rest.find('=');
    if (eq == std::string_view::npos || !ParseNumber(rest.substr(0, eq), 1, 65536)) continue;
    // The port number only shapes the default device path, so 0 does for a test of the kind.
    // "PARLANCE_COM2=stdio" arrives here as the value "stdio".
    const auto setting = ParsePortSetting(rest.substr(eq + 1), 0);
    if (setting && setting->kind == PortKind::kStdio) return true;
  }
  return false;
}

std::optional<PortSetting> ParseNamedLine(std::string_view named_line) {
  PortSetting st;
  std::string_view rest;
  if (named_line == "stdio") {
    st.kind = PortKind::kStdio;
    return st;
  }
  if (StartsWith(named_line, "socket:", rest)) {
    st.kind = PortKind::kHandedSocket;
  } else if (StartsWith(named_line, "terminal:", rest)) {
    st.kind = PortKind::kHandedTerminal;
  } else {
    return std::nullopt;
  }
  // The whole remainder must be digits: "socket:5" gives descriptor 5, while "socket:5x" and
  // "socket:" give no setting.
  const auto fd = ParseNumber(rest, 0, 2147483647);
  if (!fd) return std::nullopt;
  st.fd = int(*fd);
  return st;
}

std::optional<PortSetting> ChoosePortSetting(std::optional<std::string_view> value,
                                             std::string_view named_line, uint16_t port_number) {
  // A non-empty environment value wins over the named line, and an empty one counts as unset. A
  // value that does not parse gives nullopt; the named line is not tried instead.
  if ((!value || value->empty()) && !named_line.empty()) return ParseNamedLine(named_line);
  return ParsePortSetting(value, port_number);
}

std::optional<PortSetting> ParsePortSetting(std::optional<std::string_view> value,
                                            uint16_t port_number) {
  PortSetting st;
  if (!value || value->empty()) {
    st.kind = PortKind::kDevice;
    st.path = "/dev/ttyS" + std::to_string(port_number);
    return st;
  }
  std::string_view v = *value, rest;
  if (v == "stdio") {
    st.kind = PortKind::kStdio;
    return st;
  }
  if (StartsWith(v, "fd:", rest) || StartsWith(v, "telnet-fd:", rest)) {
    // Only the two prefixes just matched get here, so the first letter tells them apart.
    st.kind = v[0] == 'f' ? PortKind::kFd : PortKind::kTelnetFd;
    auto fd = ParseNumber(rest, 0, 2147483647);
    if (!fd) return std::nullopt;
    st.fd = int(*fd);
    return st;
  }
  if (StartsWith(v, "connect:", rest) || StartsWith(v, "listen:", rest)) {
    st.kind = v[0] == 'c' ? PortKind::kConnect : PortKind::kListen;
    if (!ParseHostPort(rest, st)) return std::nullopt;
    return st;
  }
  // Empty values have already returned above, so front() has a character to read.
  if (v.front() == '/') {
    st.kind = PortKind::kDevice;
    st.path = std::string(v);
    return st;
  }
  return std::nullopt;
}

}  // namespace parlance
