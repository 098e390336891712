// The console socket's messages: framing, the client-message parser, the
// window size and the status line.
#include "console_protocol/console_protocol.h"

#include <vector>

namespace parlance {
namespace {

// Encodes and decodes the console socket's traffic in both directions. Client messages are a type
// byte, a length byte and a payload; the parser gathers arriving bytes in a buffer and hands out
// one whole message at a time, so a caller repeats Next after each Feed until it gets nullopt,
// then asks Bad whether the stream broke or is just incomplete. Window sizes and terminal types
// are payloads checked by their own decoders, while the status line is tab-separated text.
constexpr std::size_t kHeader = 2;

bool KnownType(uint8_t t) {
  switch (ClientMessageType(t)) {
    case ClientMessageType::kAttach: case ClientMessageType::kView: case ClientMessageType::kStatus:
    case ClientMessageType::kKeys: case ClientMessageType::kSize: case ClientMessageType::kTerm:
      return true;
  }
  return false;
}

bool IsHello(ClientMessageType t) {
  return t == ClientMessageType::kAttach || t == ClientMessageType::kView || t == ClientMessageType::kStatus;
}

// A tab inside a field would shift the ones after it, and a newline would end the line early.
std::string NoTabs(std::string s) {
  for (char& c : s) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

}  // namespace

std::string EncodeClientMessage(ClientMessageType type, std::string_view payload) {
  // The length travels in one byte, so a longer payload is cut to 255 rather than having its
  // length wrap.
  if (payload.size() > 255) payload = payload.substr(0, 255);
  std::string out;
  out += char(type);
  out += char(uint8_t(payload.size()));
  out.append(payload);
  return out;
}

std::string EncodeWindowSize(int rows, int cols) {
  const std::string p{char((rows >> 8) & 0xFF), char(rows & 0xFF), char((cols >> 8) & 0xFF), char(cols & 0xFF)};
  return EncodeClientMessage(ClientMessageType::kSize, p);
}

void ClientMessageParser::Feed(std::string_view bytes) {
  if (!bad_) pending_.append(bytes);
}

std::optional<ClientMessage> ClientMessageParser::Next() {
  if (bad_ || pending_.size() < kHeader) return std::nullopt;
  const uint8_t type = uint8_t(pending_[0]);
  const std::size_t len = uint8_t(pending_[1]);
  const bool hello = KnownType(type) && IsHello(ClientMessageType(type));
  // The equality covers both order rules: a first message that is no hello compares false with
  // false, a second hello true with true. The checks need only the header, so a bad message is
  // refused before its payload arrives.
  if (!KnownType(type) || hello == greeted_ ||
      (ClientMessageType(type) == ClientMessageType::kSize && len != 4) ||
      (ClientMessageType(type) == ClientMessageType::kKeys && read_only_)) {
    bad_ = true;
    pending_.clear();
    return std::nullopt;
  }
  if (pending_.size() < kHeader + len) return std::nullopt;
  ClientMessage m{ClientMessageType(type), pending_.substr(kHeader, len)};
  pending_.erase(0, kHeader + len);
  if (hello) read_only_ = m.type == ClientMessageType::kView;
  greeted_ = true;
  return m;
}

std::optional<WindowSize> DecodeWindowSize(std::string_view p) {
  if (p.size() != 4) return std::nullopt;
  // High byte first: 1 and 44 give 1 * 256 + 44 = 300. The casts keep bytes above 127 from turning
  // negative where char is signed.
  WindowSize w{uint8_t(p[0]) << 8 | uint8_t(p[1]), uint8_t(p[2]) << 8 | uint8_t(p[3])};
  if (w.rows <= 0 || w.cols <= 0) return std::nullopt;
  return w;
}

std::optional<std::string> DecodeTerminalType(std::string_view p) {
  constexpr std::size_t kLongest = 64;
  if (p.empty() || p.size() > kLongest) return std::nullopt;
  for (char c : p) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '+';
    if (!ok) return std::nullopt;
  }
  return std::string(p);
}

std::string EncodeStatusLine(const StatusLine& s) {
  return NoTabs(s.node) + '\t' + NoTabs(s.socket) + '\t' + NoTabs(s.user) + '\t' + NoTabs(s.activity) + '\t' +
         std::to_string(s.viewers) + '\n';
}

std::optional<StatusLine> DecodeStatusLine(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  std::vector<std::string> f;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    f.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (f.size() != 5) return std::nullopt;
  StatusLine s{f[0], f[1], f[2], f[3], 0};
  for (char c : f[4]) {
    // Testing the total before each further digit keeps it at 1000009 or less, far from
    // overflowing int. An empty field reads as 0.
    if (c < '0' || c > '9' || s.viewers > 100000) return std::nullopt;
    s.viewers = s.viewers * 10 + (c - '0');
  }
  return s;
}

}  // namespace parlance
