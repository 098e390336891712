// What the server's parts share: the state of one running server, the
// limits every part keeps, and the lws callbacks of each part (the HTTP
// files, the door list, the console sessions), joined into one protocol
// table by web_server.cpp. Private to web_console/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <libwebsockets.h>

#include "web_console/web_access.h"
#include "web_console/web_server.h"

namespace parlance::web {

constexpr std::size_t kReadChunk = 16384;
constexpr std::size_t kHeaderMax = 1024;
constexpr int kMaxWebSockets = 32;
constexpr std::size_t kMaxFolders = 10;  // a door is named by its folder's one digit
constexpr int kHandshakeSeconds = 5;

struct Server;

// One console WebSocket and the door it is attached to.
struct Session {
  lws* ws = nullptr;
  lws* door = nullptr;
  std::string to_browser, to_door;
  bool door_spoke = false;
  bool closing = false;
  std::string close_reason;
};

// One status query of a round of the list.
struct Query {
  std::string name;
  std::string got;
  lws* wsi = nullptr;
};

// A timer the lws scheduler calls back, knowing its server.
struct Timer {
  lws_sorted_usec_list_t sul{};
  Server* server = nullptr;
};

struct Server {
  WebOptions options;
  ListenAddress bound;  // with the port the kernel chose
  bool tls = false;
  lws_context* context = nullptr;
  lws_vhost* vhost = nullptr;
  bool stopping = false;
  int websockets = 0;
  std::list<Session> sessions;
  std::map<lws*, uint64_t> list_clients;  // each with the version it was last sent
  std::string list_json;
  uint64_t list_version = 0;
  std::vector<std::unique_ptr<Query>> round;
  int pending = 0;
  bool round_running = false;
  Timer next_round, deadline;
};

Server& Of(lws* wsi);
std::string SocketPath(const Server& s, const DoorRef& door);
// A request header, or empty when it is missing or longer than kHeaderMax.
std::string Header(lws* wsi, lws_token_indexes h);
// One line on standard error, ours.
void Note(const std::string& what);
// Closes the connection from the loop, after this callback returns.
void KillAsync(lws* wsi);
// The request's Host names this server.
bool HostIsOurs(lws* wsi);
// A WebSocket handshake's token, Origin, path (exactly `path_wanted`, or a
// door's when empty) and the count of those open; true to admit.
bool Admit(lws* wsi, std::string_view path_wanted);

int HttpCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
std::size_t HttpStateSize();
int ListCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
int StatusCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
int ConsoleCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
int DoorCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);

}  // namespace parlance::web
