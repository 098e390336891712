// What the server's parts share: the state of one running server, the
// limits every part keeps, a browser's connection (read and written by our
// own HTTP and WebSocket code over an lws raw socket), and what each part
// does for it (the page's files, the door list, the console sessions).
// lws is the loop, TLS and timers; its callbacks are joined into one
// protocol table by web_server.cpp. Private to web_console/.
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
#include "websocket/frames.h"
#include "websocket/http_request.h"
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
// A request head, whole, and a message from a browser (keys, a paste).
constexpr std::size_t kRequestMax = 4096;
constexpr std::size_t kMessageCap = 64 << 10;
// After the last bytes of a connection ended by this server, how long the
// browser has to close its side (so our last bytes are read, not reset).
constexpr int kLingerSeconds = 1;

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

struct Browser;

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

// One browser's connection: an HTTP request at a time, then, once
// upgraded, WebSocket frames both ways. What goes out is one frame (or one
// response's piece) at a time, the next asked of its part only when the
// last has gone: a browser that stops reading holds only its own.
struct Browser final : websocket::FrameSink {
  enum class Kind { kHttp, kList, kConsole };
  Browser(Server& s, lws* wsi) : server(s), wsi(wsi) {}
  void Message(bool text, std::string_view payload) override;
  void Ping(std::string_view payload) override;
  void Close(uint16_t code, std::string_view reason) override;
  void Fault(uint16_t code, std::string_view why) override;

  Server& server;
  lws* wsi;
  Kind kind = Kind::kHttp;
  websocket::RequestReader request{kHeaderMax, kRequestMax};
  std::string pending_in;  // bytes after a request, read once it is answered
  websocket::FrameDecoder frames{*this, kMessageCap};
  std::string out;  // bytes the socket has not taken yet
  std::string_view body;  // of the response under way, what is still to go
  bool answering = false;  // a response is under way
  bool keep_alive = false;  // after it
  std::string pong;  // the last ping's payload, while a pong is due
  bool pong_due = false;
  std::string close_frame;  // the close to send once what is queued is out
  bool ending = false;  // the last bytes are queued: close once they are out
  bool lingering = false;  // all sent: waiting for the browser to close
  Session* session = nullptr;
};

struct Server {
  WebOptions options;
  ListenAddress bound;  // with the port the kernel chose
  bool tls = false;
  lws_context* context = nullptr;
  lws_vhost* vhost = nullptr;
  bool stopping = false;
  int websockets = 0;
  std::size_t connections = 0;  // browsers' connections adopted and not yet closed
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
// A browser's connection is adopted: false when it must be refused, the
// server holding kMaxBrowserConnections with none of them waiting.
bool Admitted(Server& s);
// The request's Host names this server.
bool HostIsOurs(const Server& s, const websocket::HttpRequest& r);
// A WebSocket handshake's token, Origin, subprotocol, path (exactly
// `path_wanted`, or a door's when empty) and the count of those open; true
// to admit.
bool Admit(Server& s, const websocket::HttpRequest& r, std::string_view path_wanted);
// The request's path, without its query.
std::string_view PathOf(const websocket::HttpRequest& r);

// A browser's connection (browser_service.cpp): its lws callbacks, and a
// frame queued for it once what it has is out.
int BrowserCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
// The next WebSocket message to go; false when none is due.
bool SendNext(Browser& b);
// The WebSocket ends, with this close frame, once what is queued is out.
void EndWebSocket(Browser& b, uint16_t code, std::string_view reason);

// The answer to a request that is no upgrade (http_service.cpp): queued on
// the connection, its body sent as the socket takes it.
void Answer(Browser& b, const websocket::HttpRequest& r);
// A response with no more than a short text; `close` ends the connection after it.
void Refuse(Browser& b, unsigned status, bool close, std::string_view version = "HTTP/1.1");
// The 101 that makes the connection a WebSocket of `protocol`.
std::string UpgradeResponse(const websocket::HttpRequest& r, std::string_view protocol);

// The door list (list_service.cpp): a list WebSocket opened, its next
// frame, closed.
void ListOpened(Browser& b);
bool ListNext(Browser& b);
void ListClosed(Browser& b);
int StatusCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
int FoldersCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);

// A console session (console_service.cpp): opened on a door, the keys of
// a message, its next frame, closed.
void ConsoleOpened(Browser& b, const DoorRef& door);
void ConsoleKeys(Browser& b, std::string_view keys);
bool ConsoleNext(Browser& b);
void ConsoleClosed(Browser& b);
int DoorCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);

}  // namespace parlance::web
