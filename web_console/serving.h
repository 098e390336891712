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

#include "console_protocol/console_protocol.h"
#include "web_console/door_list.h"
#include "web_console/usage_pages.h"
#include "web_console/web_access.h"
#include "web_console/web_server.h"

namespace parlance::web {

constexpr std::size_t kReadChunk = 16384;
constexpr std::size_t kHeaderMax = 1024;
constexpr int kMaxWebSockets = 32;
constexpr std::size_t kMaxFolders = 10;  // a door is named by its folder's one digit
constexpr int kHandshakeSeconds = 5;
// Connections accepted whose request is not whole yet: past this many the
// oldest is dropped, so a crowd of slow or silent ones never keeps a real
// client waiting. One younger than kHalfOpenGrace is kept even so: a burst
// of newcomers accepted together must not push out the real client among
// them before its request, sent at once, has been read.
constexpr std::size_t kMaxHalfOpen = 64;
constexpr lws_usec_t kHalfOpenGrace = 1000 * LWS_US_PER_MS;
// Header tables, one for each connection while its request comes in: as
// many as may be waiting, so that none waits for another's.
constexpr int kHeaderTables = 1024;

struct Server;

// The door's messages as the page's terminal takes them; `ended` says why
// the door said its last word.
struct ToBrowser final : DoorMessageSink {
  explicit ToBrowser(std::string& out) : out(out) {}
  void Screen(std::string_view bytes) override { out.append(bytes); }
  void ShellStarts() override { out.append(kToShellScreen); }
  void ShellEnded() override { out.append(kBackToDoorScreen); }
  void Note(std::string_view line) override { out.append(std::string(line) + "\r\n"); }
  void Version(std::string_view v) override { ended = "the door " + OtherVersionNote(VersionText(v)); }
  void DoorEnds() override { ended = "the door has ended"; }
  std::string& out;
  std::string ended;
};

// One console WebSocket and the door it is attached to.
struct Session {
  lws* ws = nullptr;
  lws* door = nullptr;
  std::string to_browser, to_door;
  ToBrowser from_door{to_browser};
  DoorMessageDecoder decoder{from_door};
  bool door_spoke = false;
  bool closing = false;
  std::string close_reason;
};

// One door followed while a list is open: its connection, told the door's
// status line now and on each change, and the last line it said.
struct Follower final : DoorMessageSink {
  void Screen(std::string_view) override {}
  void Status(std::string_view line) override;
  void Version(std::string_view v) override { version = VersionText(v); }
  Server* server = nullptr;
  std::string name;  // as the page names it ("F/name")
  std::string line;  // empty until the door has said one
  // The door's, when it turned our version down: it is listed so, its
  // connection gone, until its folder changes.
  std::string version;
  lws* wsi = nullptr;
  DoorMessageDecoder decoder{*this};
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
  bool adopting = false;  // inside Adopt: the new descriptor is none of the browsers' connections
  int websockets = 0;
  std::list<Session> sessions;
  struct Waiting {
    lws* wsi;
    lws_usec_t since;
  };
  std::list<Waiting> half_open;  // oldest first
  std::map<lws*, std::list<Waiting>::iterator> half_open_at;
  std::map<lws*, uint64_t> list_clients;  // each with the version it was last sent
  std::string list_json;
  uint64_t list_version = 0;
  lws_usec_t list_at = 0;  // when list_json was last made
  // Each usage log as last read, read again only when it has changed.
  struct UsageLog {
    long long size = -1, mtime_ns = -1;
    std::vector<PastPage> pages;
  };
  std::map<std::string, UsageLog> usage_logs;
  // While a list is open: every door followed, and the console folders
  // watched for doors coming (inotify), so an unchanging list costs no
  // wake-up. A change is put into the list a moment later, with any
  // others that come meanwhile; a door whose connection ended is looked
  // for again a while later.
  std::map<std::string, std::unique_ptr<Follower>> followers;
  lws* folders = nullptr;
  std::vector<int> folder_watches;  // inotify's, for each folder; -1 when none
  Timer rebuild, rescan;
  bool rebuild_due = false, rescan_due = false;
};

Server& Of(lws* wsi);
std::string SocketPath(const Server& s, const DoorRef& door);
// A request header, or empty when it is missing or longer than kHeaderMax.
std::string Header(lws* wsi, lws_token_indexes h);
// One line on standard error, ours.
void Note(const std::string& what);
// Closes the connection from the loop, after this callback returns.
void KillAsync(lws* wsi);
// A descriptor of ours (a door's socket, the signals) polled in the loop and
// served by the callbacks of `protocol`; nullptr when lws would not take it.
lws* Adopt(Server& s, int fd, const char* protocol);
// A connection starts or ends waiting for its request to be whole; the
// oldest waiting are dropped beyond kMaxHalfOpen.
void HalfOpen(Server& s, lws* wsi);
void Settled(Server& s, lws* wsi);
// The request's Host names this server.
bool HostIsOurs(lws* wsi);
// A WebSocket handshake's token, Origin, path (exactly `path_wanted`, or a
// door's when empty) and the count of those open; true to admit.
bool Admit(lws* wsi, std::string_view path_wanted);

int HttpCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
std::size_t HttpStateSize();
int ListCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
int StatusCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
int FoldersCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
int ConsoleCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
int DoorCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);

}  // namespace parlance::web
