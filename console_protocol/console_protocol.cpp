// The console socket's messages: framing both ways, the client-message
// parser, the door-message decoder, the window size and the status line.
#include "console_protocol/console_protocol.h"

#include <algorithm>
#include <vector>

namespace parlance {
namespace {

constexpr std::size_t kHeader = 2;
constexpr std::size_t kDoorHeader = 3;
// A hello's payload is a version: a few digits.
constexpr std::size_t kHelloMax = 8;
constexpr std::size_t kTermMax = 64;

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
  if (!KnownType(type) || hello == greeted_ || (hello && len > kHelloMax) ||
      (ClientMessageType(type) == ClientMessageType::kSize && len != 4) ||
      (ClientMessageType(type) == ClientMessageType::kTerm && len > kTermMax) ||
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

namespace {

void AppendDoorMessage(std::string& out, DoorMessageType type, std::string_view payload) {
  out += char(type);
  out += char(uint8_t(payload.size() >> 8));
  out += char(uint8_t(payload.size() & 0xFF));
  out.append(payload);
}

bool CarriesPayload(DoorMessageType t) {
  return t == DoorMessageType::kScreen || t == DoorMessageType::kNote || t == DoorMessageType::kStatus ||
         t == DoorMessageType::kVersion;
}

}  // namespace

std::string EncodeDoorMessage(DoorMessageType type, std::string_view payload) {
  std::string out;
  if (type != DoorMessageType::kScreen || payload.size() <= kDoorMessageMax) {
    AppendDoorMessage(out, type, payload.substr(0, CarriesPayload(type) ? kDoorMessageMax : 0));
    return out;
  }
  out.reserve(payload.size() + kDoorHeader * (payload.size() / kDoorMessageMax + 1));
  for (std::size_t at = 0; at < payload.size(); at += kDoorMessageMax)
    AppendDoorMessage(out, type, payload.substr(at, kDoorMessageMax));
  return out;
}

bool DoorMessageDecoder::Feed(std::string_view bytes) {
  // Whole messages are taken from the bytes as they are; only a message's
  // unfinished start waits in pending_.
  while (!bad_ && !bytes.empty()) {
    if (pending_.empty() && bytes.size() >= kDoorHeader) {
      const std::size_t len = std::size_t(uint8_t(bytes[1])) << 8 | uint8_t(bytes[2]);
      if (len <= kDoorMessageMax && bytes.size() >= kDoorHeader + len) {
        bad_ = !Take(uint8_t(bytes[0]), bytes.substr(kDoorHeader, len));
        bytes.remove_prefix(kDoorHeader + len);
        continue;
      }
    }
    const std::size_t need =
        pending_.size() < kDoorHeader
            ? kDoorHeader - pending_.size()
            : kDoorHeader + (std::size_t(uint8_t(pending_[1])) << 8 | uint8_t(pending_[2])) - pending_.size();
    const std::size_t take = std::min(need, bytes.size());
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (pending_.size() < kDoorHeader) continue;
    const std::size_t len = std::size_t(uint8_t(pending_[1])) << 8 | uint8_t(pending_[2]);
    if (len > kDoorMessageMax) {
      bad_ = true;
    } else if (pending_.size() == kDoorHeader + len) {
      const std::string whole = std::move(pending_);
      pending_.clear();
      bad_ = !Take(uint8_t(whole[0]), std::string_view(whole).substr(kDoorHeader));
    }
  }
  if (bad_) pending_.clear();
  return !bad_;
}

bool DoorMessageDecoder::Take(uint8_t type, std::string_view payload) {
  if (over_) return false;
  const auto t = DoorMessageType(type);
  switch (t) {
    case DoorMessageType::kScreen: sink_.Screen(payload); return true;
    case DoorMessageType::kNote: sink_.Note(payload); return true;
    case DoorMessageType::kStatus: sink_.Status(payload); return true;
    case DoorMessageType::kVersion:
      over_ = true;
      sink_.Version(payload);
      return true;
    case DoorMessageType::kShellStarts:
    case DoorMessageType::kShellEnded:
    case DoorMessageType::kDoorEnds:
      if (!payload.empty()) return false;
      if (t == DoorMessageType::kShellStarts) sink_.ShellStarts();
      if (t == DoorMessageType::kShellEnded) sink_.ShellEnded();
      if (t == DoorMessageType::kDoorEnds) {
        over_ = true;
        sink_.DoorEnds();
      }
      return true;
  }
  return false;
}

std::string VersionText(std::string_view v) {
  std::string out;
  for (char c : v.substr(0, kHelloMax)) out += c > ' ' && c < '\x7f' ? c : '?';
  return out;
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
  if (p.empty() || p.size() > kTermMax) return std::nullopt;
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

namespace parlance {
namespace {

struct StatusSink final : DoorMessageSink {
  void Screen(std::string_view) override {}
  void Status(std::string_view line) override { answer = {StatusAnswer::Is::kLine, std::string(line)}; }
  void Version(std::string_view v) override { answer = {StatusAnswer::Is::kOtherVersion, VersionText(v)}; }
  StatusAnswer answer;
};

}  // namespace

StatusAnswer ReadStatusAnswer(std::string_view bytes) {
  StatusSink sink;
  DoorMessageDecoder decoder(sink);
  const bool readable = decoder.Feed(bytes);
  if (sink.answer.is == StatusAnswer::Is::kWaiting && (!readable || decoder.Over()))
    sink.answer.is = StatusAnswer::Is::kNotADoor;
  return sink.answer;
}

}  // namespace parlance
