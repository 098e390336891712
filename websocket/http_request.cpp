// The request head's grammar (RFC 9112): a request line of method, target
// and version, then header lines up to an empty line, each line ended by
// CRLF (a bare LF is taken too); nothing else is read.
#include "websocket/http_request.h"

#include <algorithm>

namespace parlance::websocket {
namespace {

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// Whether a comma-separated header value lists `word` (any case).
bool Lists(std::string_view value, std::string_view word) {
  return FirstListed(value, [&](std::string_view item) { return Lowered(item) == word; }).has_value();
}

}  // namespace

std::string_view TrimHeaderSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string HttpRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) return v.size() < header_max ? v : std::string();
  }
  return {};
}

bool HttpRequest::KeepAlive() const {
  const std::string connection = Header("connection");
  if (version == "HTTP/1.0") return Lists(connection, "keep-alive");
  return !Lists(connection, "close");
}

bool HttpRequest::WantsWebSocket() const {
  return method == "GET" && Lists(Header("upgrade"), "websocket") && Lists(Header("connection"), "upgrade");
}

bool HttpRequest::HasBody() const {
  if (!Header("transfer-encoding").empty()) return true;
  const std::string length = Header("content-length");
  return !length.empty() && length.find_first_not_of('0') != std::string::npos;
}

void RequestReader::Reset() {
  head_.clear();
  state_ = State::kMore;
  request_ = {};
}

std::size_t RequestReader::Feed(std::string_view bytes) {
  std::size_t taken = 0;
  while (state_ == State::kMore && taken < bytes.size()) {
    const char c = bytes[taken++];
    head_ += c;
    // Blank lines before the request line are passed over, as RFC 9112 allows.
    if (head_ == "\n" || head_ == "\r\n") {
      head_.clear();
      continue;
    }
    if (c == '\n' && (head_.ends_with("\n\n") || head_.ends_with("\n\r\n"))) {
      Parse();
    } else if (head_.size() >= total_max_) {
      state_ = State::kTooLarge;
    }
  }
  return taken;
}

void RequestReader::Parse() {
  std::vector<std::string_view> lines;
  std::string_view rest(head_);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) break;
    lines.push_back(line);
    rest.remove_prefix(nl + 1);
  }
  state_ = State::kBad;
  if (lines.empty()) return;
  // The request line: exactly three parts, one space apart.
  const std::string_view first = lines.front();
  const std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
  if (sp1 == std::string_view::npos || sp1 == sp2) return;
  const std::string_view method = first.substr(0, sp1), target = first.substr(sp1 + 1, sp2 - sp1 - 1),
                         version = first.substr(sp2 + 1);
  if (!IsToken(method) || target.empty()) return;
  for (char c : target) {
    if (uint8_t(c) <= 0x20 || c == 0x7F) return;
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return;
  HttpRequest r;
  r.method = method;
  r.target = target;
  r.version = version;
  r.header_max = header_max_;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t colon = line.find(':');
    // No name (or a folded line, which RFC 9112 lets a server refuse).
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return;
    const std::string_view value = TrimHeaderSpace(line.substr(colon + 1));
    for (char c : value) {
      if ((uint8_t(c) < 0x20 && c != '\t') || c == 0x7F) return;
    }
    r.headers.emplace_back(Lowered(line.substr(0, colon)), std::string(value));
  }
  request_ = std::move(r);
  state_ = State::kDone;
}

}  // namespace parlance::websocket
