// An HTTP/1.1 request's head (request line and headers) read from the bytes
// a client sends, within a bound, knowing only the grammar: what it asks
// for is for the server to judge. No body is read: this server takes none.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parlance::websocket {

// A header value without the spaces and tabs around it.
std::string_view TrimHeaderSpace(std::string_view value);

// The first item of a comma-separated header value ("a, b, c", each
// trimmed) that `pick` takes; nullopt when none does.
template <typename Pick>
std::optional<std::string_view> FirstListed(std::string_view value, Pick pick) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view item = TrimHeaderSpace(value.substr(0, comma));
    if (pick(item)) return item;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return std::nullopt;
}

struct HttpRequest {
  std::string method, target, version;  // "GET", "/list", "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::size_t header_max = 0;

  // The first header of that name (lower case), or empty when it is
  // missing or longer than the reader's header_max.
  std::string Header(std::string_view name) const;
  // Whether the connection stays open after the answer.
  bool KeepAlive() const;
  // A WebSocket handshake: GET, Upgrade: websocket, Connection: upgrade.
  bool WantsWebSocket() const;
  // A body follows the head (which this server will not read).
  bool HasBody() const;
};

class RequestReader {
 public:
  enum class State { kMore, kDone, kBad, kTooLarge };
  // A header's value may be up to `header_max` bytes to be seen; the whole
  // head, request line and headers, up to `total_max`.
  explicit RequestReader(std::size_t header_max = 1024, std::size_t total_max = 4096)
      : header_max_(header_max), total_max_(total_max) {}
  // Takes bytes until the head is whole (or wrong); returns how many it
  // took, so what follows the head is the caller's.
  std::size_t Feed(std::string_view bytes);
  State state() const { return state_; }
  const HttpRequest& request() const { return request_; }
  // Ready for the connection's next request.
  void Reset();

 private:
  void Parse();
  std::size_t header_max_, total_max_;
  std::string head_;
  State state_ = State::kMore;
  HttpRequest request_;
};

}  // namespace parlance::websocket
