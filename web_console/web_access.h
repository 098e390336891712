// Who may use the web console: the token every request but the page's own
// files must carry, the Origin a WebSocket handshake must come from, and the
// door a console session may name. Pure rules, no I/O.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace parlance::web {

// The subprotocol a page offers for each kind of WebSocket; the token rides
// beside it as a second offered subprotocol, "token.<token>", since a
// browser's WebSocket can carry no header of its own and a URL's query may
// end up in a proxy's log.
inline constexpr std::string_view kListProtocol = "parlance-list";
inline constexpr std::string_view kConsoleProtocol = "parlance-console";
inline constexpr std::string_view kTokenPrefix = "token.";

// Equal bytes, in a time that depends only on the token's length, never on
// where the first difference is: every byte of the token is looked at, and
// `looked_at`, when given, counts them.
bool SameSecret(std::string_view presented, std::string_view token, std::size_t* looked_at = nullptr);

enum class TokenCheck { kMissing, kWrong, kRight };
// A presented token (nullopt when the request carried none) against ours.
TokenCheck CheckToken(const std::optional<std::string>& presented, std::string_view token);

// The token from "Authorization: Bearer <token>"; nullopt for any other form.
std::optional<std::string> TokenFromAuthorization(std::string_view header);
// The token from a Sec-WebSocket-Protocol list ("a, token.X, b"); nullopt
// when none of the offered names is one.
std::optional<std::string> TokenFromProtocols(std::string_view header);

// A WebSocket may be opened only by a page of this server: the Origin must
// be the scheme the server speaks and the very host (and port) the request
// was sent to. A missing Origin or Host is refused.
bool OriginMatches(std::string_view origin, std::string_view host, bool tls);

// A WebSocket handshake as it arrived: its Origin, Host and the offered
// subprotocols (empty when a header is missing).
struct Handshake {
  std::string_view origin, host, protocols;
};
// The token and the Origin, both right.
bool AdmitHandshake(const Handshake& h, std::string_view token, bool tls);

// A door as the page names it: the file name of its socket in the console
// folder ("node3.sock"): no folder part, nothing hidden, ending ".sock",
// of letters, digits, '-', '_' and '.'. nullopt for anything else.
std::optional<std::string> DoorSocketName(std::string_view name);
// The door a console WebSocket's path names: "/console/<F>/<name>", F the
// number of the folder it is in (of those looked in, from 0; below 10).
struct DoorRef {
  std::size_t folder = 0;
  std::string name;
};
std::optional<DoorRef> DoorFromPath(std::string_view path);

}  // namespace parlance::web
