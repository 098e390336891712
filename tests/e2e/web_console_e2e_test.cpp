// The web console end to end: parlance-console web beside a headless door
// whose caller is on a pty line, answered from a real headless chromium;
// and its locks tried with raw sockets: the token, the Origin, the door
// named, read-only sessions, the start rules, idle handshakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "console_protocol/console_protocol.h"
#include "tests/e2e/browser.h"
#include "tests/e2e/headless_page.h"

namespace e2e {
namespace {

// parlance-console web on a free loopback port, and the address it printed.
struct WebServer {
  // Starts the server and takes its address apart from what it prints. If the address does not
  // come in time, `started` stays false, the strings stay empty and `port` stays 0, so a test must
  // check `started` before it uses them.
  WebServer(HeadlessPage& page, std::vector<std::string> extra = {})
      : process(page.pump, ClientOptions(page.dir, Args(std::move(extra)))) {
    // The output can arrive in pieces, so the line end after the marker is waited for too;
    // stopping at "#token=" could cut the token short.
    started = process.WaitFor([&](const VtScreen&) {
      const std::string& out = process.output();
      const std::size_t at = out.find("#token=");
      return at != std::string::npos && out.find("\r\n", at) != std::string::npos;
    });
    if (!started) return;
    const std::string& out = process.output();
    const std::size_t hash = out.find("/#token="), begin = out.rfind("http", hash);
    origin = out.substr(begin, hash - begin);
    token = out.substr(hash + 8, out.find("\r\n", hash) - hash - 8);
    url = origin + "/#token=" + token;
    // The last colon is the one before the port; the first belongs to the scheme.
    port = std::stoi(origin.substr(origin.rfind(':') + 1));
  }
  static std::vector<std::string> Args(std::vector<std::string> extra) {
    // Port 0 lets the system pick a free port, so the real one is known only from the printed
    // address.
    std::vector<std::string> a = {"web", "--listen", "127.0.0.1:0"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  PtyProcess process;
  bool started = false;
  std::string origin, token, url;
  int port = 0;
};

// A TCP client speaking just enough HTTP and WebSocket to try the locks.
struct RawHttp {
  explicit RawHttp(int port) : fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawHttp() { close(fd); }
  // The server may already have closed its side, and without MSG_NOSIGNAL that write would raise
  // SIGPIPE and end the test run. The result is dropped: a failed send shows up later as a missing
  // answer or as `closed`.
  void Send(std::string_view bytes) const { (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Reads until `done` holds of what came, the server closes, or the deadline.
  bool ReadUntil(const std::function<bool()>& done, Duration timeout = kTimeout) {
    // The deadline is fixed once, so a server that trickles bytes cannot stretch the wait.
    const auto end = std::chrono::steady_clock::now() + timeout;
    // `done` is asked before any polling, so bytes already in `got` from an earlier call can
    // satisfy it at once.
    while (!done()) {
      const auto left = std::chrono::duration_cast<Duration>(end - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      // The remaining time is tested before poll, because a negative timeout would make poll wait
      // forever. Running out of time returns false and leaves `closed` unset, which tells it apart
      // from a close by the server.
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return false;
      char buf[4096];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      // An orderly close (0) and a reset (-1) both count as closed. `done` is asked once more
      // because many callers wait for `closed` itself.
      if (n <= 0) {
        closed = true;
        return done();
      }
      got.append(buf, size_t(n));
    }
    return true;
  }
  // The response's head (status line and headers), once it is whole.
  std::string Head() {
    ReadUntil([&] { return got.find("\r\n\r\n") != std::string::npos; });
    // Without a blank line, find gives npos and the whole of `got` is returned, so a connection
    // closed without an answer yields an empty head. Bytes after the head stay in `got`.
    return got.substr(0, got.find("\r\n\r\n"));
  }
  // A masked frame from a client: binary, or a close.
  void SendFrame(std::string_view payload, uint8_t opcode = 0x2) const {
    // The first byte is the final-frame bit with the opcode, the second the mask bit with the
    // length: "C" as binary starts 0x82 0x81. The length must stay at 125 or below, since 126 and
    // 127 announce a longer length field that is not written here.
    std::string f{char(0x80 | opcode), char(0x80 | payload.size())};
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    // WebSocket requires a client's frames to be masked, byte by byte with the four mask bytes in
    // turn: 'C' (0x43) goes out as 0x43 ^ 0x11 = 0x52.
    for (std::size_t i = 0; i < payload.size(); ++i) f += char(payload[i] ^ mask[i % 4]);
    Send(f);
  }
  int fd;
  bool connected = false;
  bool closed = false;
  std::string got;
};

// Builds a WebSocket handshake. An empty origin or protocol list leaves that header out
// altogether, which is how the cases without an Origin are made. The token goes in as a
// subprotocol, "token." and its value, as a browser's WebSocket API lets a page choose
// subprotocols but not set other headers.
std::string Upgrade(std::string_view path, std::string_view origin, std::string_view host,
                    std::string_view protocols) {
  std::string r = "GET " + std::string(path) + " HTTP/1.1\r\nHost: " + std::string(host) +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  if (!origin.empty()) r += "Origin: " + std::string(origin) + "\r\n";
  if (!protocols.empty()) r += "Sec-WebSocket-Protocol: " + std::string(protocols) + "\r\n";
  return r + "\r\n";
}

// A plain GET that asks the server to close once it has answered.
std::string Get(std::string_view path, std::string_view host, std::string_view headers = "") {
  // Extra headers must each bring their own line end, because the blank line that closes the head
  // is added straight after them.
  return "GET " + std::string(path) + " HTTP/1.1\r\nHost: " + std::string(host) + "\r\nConnection: close\r\n" +
         std::string(headers) + "\r\n";
}

// Follows one call through both ends: every step waits for its effect in the browser or on the
// caller's screen before the next begins, so a failure points at the step that broke.
TEST(WebConsoleE2e, ABrowserAnswersThePageChatsAndHangsUp) {
  HeadlessPage page;
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  WebServer web(page);
  ASSERT_TRUE(web.started) << web.process.Dump();
  EXPECT_EQ(web.token.size(), 64u) << web.process.output();
  Browser browser(page.pump);

  // Without the token the page has nothing to show but the refusal.
  ASSERT_TRUE(browser.Open(web.origin + "/")) << browser.Dump();
  ASSERT_TRUE(browser.WaitText("#refusal", "Refused")) << browser.Dump();
  const std::string refused = browser.VisibleText();
  // Neither the caller's name nor the door's state may show to someone without the token.
  for (std::string_view secret : {"John", "node 0", "Paged", "paging"})
    EXPECT_EQ(refused.find(secret), std::string::npos) << secret << " in: " << refused;

  // With the token and one door running, its console opens at once.
  ASSERT_TRUE(browser.Open(web.url)) << browser.Dump();
  ASSERT_TRUE(browser.WaitScreen(std::string(kPagingNotice))) << browser.Dump();

  // A node that is not running: the page lists the doors, the paging one marked.
  ASSERT_TRUE(browser.Open(web.url + "&node=7")) << browser.Dump();
  ASSERT_TRUE(browser.WaitText("#door-list", "node 0  John Smith  paging since")) << browser.Dump();
  ASSERT_TRUE(browser.Click("#door-list li.paging button")) << browser.Dump();
  ASSERT_TRUE(browser.WaitScreen(std::string(kPagingNotice))) << browser.Dump();
  ASSERT_TRUE(browser.WaitScreen("Reason: Need help")) << browser.Screen();

  ASSERT_TRUE(browser.Type("C")) << browser.Dump();
  ASSERT_TRUE(page.caller.WaitForText("Hello John, This Is")) << page.caller.screen().Dump();
  // Text is tried in both directions: the caller's line must reach the browser, then the
  // operator's must reach the caller and show in the browser as well.
  page.caller.Type("are you there?\r");
  ASSERT_TRUE(browser.WaitScreen("are you there?")) << browser.Screen();
  ASSERT_TRUE(browser.Type("Right here.")) << browser.Dump();
  ASSERT_TRUE(page.caller.WaitForText("Right here.")) << page.caller.screen().Dump();
  ASSERT_TRUE(browser.WaitScreen("Right here.")) << browser.Screen();
  EXPECT_TRUE(browser.Screenshot(PARLANCE_ARTEFACTS "/web_console_chat.png")) << browser.Dump();

  // The hang-up is checked at each end in turn: the caller gets the "<Click>", the door's process
  // exits with 0, and the page then says so.
  ASSERT_TRUE(browser.Click("#key-alt-h")) << browser.Dump();
  ASSERT_TRUE(page.caller.WaitForBytes("<Click>")) << page.caller.screen().Dump();
  EXPECT_EQ(page.door->WaitForExit(), 0) << page.door->Dump();
  EXPECT_TRUE(browser.WaitText("#console-note", "the door has ended")) << browser.Dump();
}

// A number in the driver's JSON answer.
double Field(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::atof(json.c_str() + at + key.size() + 3);
}

TEST(WebConsoleE2e, APageReachesTheSysopAsANotificationAndInTheList) {
  HeadlessPage page({}, "", false);
  ASSERT_TRUE(page.at_prompt) << page.caller.screen().Dump();
  WebServer web(page, {"--usage-log", page.dir.PathOf("PARLANCE.LOG")});
  ASSERT_TRUE(web.started) << web.process.Dump();
  Browser browser(page.pump);
  ASSERT_TRUE(browser.Do("\"cmd\":\"grantNotifications\",\"origin\":" + JsonQuote(web.origin))) << browser.Dump();
  // The list, not the one door's console: a node that is not running.
  ASSERT_TRUE(browser.Open(web.url + "&node=7")) << browser.Dump();
  ASSERT_TRUE(browser.WaitText("#door-list", "node 0  John Smith")) << browser.Dump();
  ASSERT_TRUE(browser.WaitText("#hear", "Tap to hear pages")) << browser.Dump();
  EXPECT_TRUE(browser.Click("#hear")) << browser.Dump();

  page.Page("Need help now");
  ASSERT_TRUE(browser.WaitText("#door-list", "paging since")) << browser.Dump();
  std::string shown;
  ASSERT_TRUE(browser.Do("\"cmd\":\"notifications\",\"want\":\"Node 0: John Smith is paging|Need help now\","
                         "\"timeout\":" + std::to_string(kTimeout.count() - 1000), &shown))
      << browser.Dump();
  EXPECT_TRUE(shown.starts_with("granted\n")) << shown;  // leave given through the DevTools protocol
  // The usage log's pages, this one among them.
  ASSERT_TRUE(browser.WaitText("#page-list", "John Smith  \"Need help now\"  paging")) << browser.Dump();
  // The bell is drawn, whatever the fonts; a tap on the door opens it.
  ASSERT_TRUE(browser.Click("#door-list li.paging button svg.bell")) << browser.Dump();
  ASSERT_TRUE(browser.WaitScreen("Reason: Need help now")) << browser.Screen();
}

// The page's expression, once it holds; its value in `value`.
bool WaitTrue(Browser& browser, const std::string& expr, std::string* value = nullptr) {
  return browser.Do("\"cmd\":\"waitTrue\",\"expr\":" + JsonQuote(expr) + ",\"timeout\":" +
                        std::to_string(kTimeout.count()),
                    value);
}

// A tap on the page's notification opens that door's console; the page
// rings only after "tap to hear pages", and stops when the operator answers
// (from parlance-console attach) or the caller gives the page up.
TEST(WebConsoleE2e, TheNotificationOpensTheDoorAndThePageRingsTillItEnds) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered from attach" : "given up by the caller");
    HeadlessPage page({}, "", false);
    ASSERT_TRUE(page.at_prompt) << page.caller.screen().Dump();
    WebServer web(page);
    ASSERT_TRUE(web.started) << web.process.Dump();
    Browser browser(page.pump);
    ASSERT_TRUE(browser.Do("\"cmd\":\"grantNotifications\",\"origin\":" + JsonQuote(web.origin))) << browser.Dump();
    ASSERT_TRUE(browser.Open(web.url + "&node=7")) << browser.Dump();
    ASSERT_TRUE(browser.WaitText("#door-list", "node 0  John Smith")) << browser.Dump();

    // Paging before the tap: the button asks for it, and nothing rings.
    page.Page("Need help now");
    ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
    ASSERT_TRUE(browser.WaitText("#door-list", "paging since")) << browser.Dump();
    ASSERT_TRUE(browser.WaitText("#hear", "Tap to hear pages")) << browser.Dump();
    std::string state;
    ASSERT_TRUE(WaitTrue(browser, "window.__tones + ' ' + document.body.classList.contains('ringing')", &state));
    EXPECT_EQ(state, "0 false");

    // The tap: the ring starts at once, the door still paging.
    ASSERT_TRUE(browser.Click("#hear")) << browser.Dump();
    ASSERT_TRUE(WaitTrue(browser, "document.body.classList.contains('ringing') && window.__tones > 0"))
        << browser.Dump();

    // The notification's tap: the list gives way to that door's console.
    std::string shown;
    ASSERT_TRUE(browser.Do("\"cmd\":\"tapNotification\",\"want\":\"Node 0: John Smith is paging|Need help now\","
                           "\"timeout\":" + std::to_string(kTimeout.count() - 1000), &shown))
        << browser.Dump();
    // As the browser shows it: with the app's PNG icon and its badge (an SVG
    // icon would have had it dropped).
    EXPECT_NE(shown.find("|Need help now|" + web.origin + "/icon-192.png|" + web.origin + "/badge-96.png"),
              std::string::npos)
        << shown;
    ASSERT_TRUE(browser.WaitScreen("Reason: Need help now")) << browser.Dump() << browser.Screen();
    ASSERT_TRUE(WaitTrue(browser, "document.getElementById('doors').hidden")) << browser.Dump();

    std::unique_ptr<PtyProcess> viewer;
    if (answered) {
      viewer = page.Client({"attach"});
      ASSERT_TRUE(viewer->WaitForText(kPagingNotice)) << viewer->Dump();
      viewer->Type("C");
      ASSERT_TRUE(page.caller.WaitForText("Hello John, This Is")) << page.caller.screen().Dump();
    } else {
      page.caller.Type("\x1b");
    }
    ASSERT_TRUE(WaitTrue(browser, "!document.body.classList.contains('ringing')")) << browser.Dump();
    if (answered) {
      EXPECT_TRUE(browser.WaitScreen("Hello John, This Is")) << browser.Screen();
    }
  }
}

TEST(WebConsoleE2e, TheScreenAndItsKeysFitTheWindow) {
  HeadlessPage page;
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  WebServer web(page);
  ASSERT_TRUE(web.started) << web.process.Dump();
  Browser browser(page.pump);
  struct Size {
    int width, height;
  };
  for (const Size& size : {Size{1280, 800}, Size{390, 844}, Size{1920, 1080}}) {
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    SCOPED_TRACE(name);
    ASSERT_TRUE(browser.Open(web.url, size.width, size.height)) << browser.Dump();
    ASSERT_TRUE(browser.WaitScreen(std::string(kPagingNotice))) << browser.Dump();
    std::string layout;
    ASSERT_TRUE(browser.Do("\"cmd\":\"layout\"", &layout)) << browser.Dump();
    EXPECT_LE(Field(layout, "keysBottom"), Field(layout, "height")) << layout;
    EXPECT_LE(Field(layout, "screenRight"), Field(layout, "width")) << layout;
    EXPECT_GT(Field(layout, "screenBottom"), 0) << layout;
    EXPECT_TRUE(browser.Screenshot(PARLANCE_ARTEFACTS "/web_console_" + name + ".png")) << browser.Dump();
  }
  std::string manifest;
  ASSERT_TRUE(browser.Do("\"cmd\":\"manifest\"", &manifest)) << browser.Dump();
  for (std::string_view field : {"\"display\":\"standalone\"", "\"name\":\"Parlance console\"", "\"theme_color\":",
                                 "\"background_color\":", "\"src\":\"/icon.svg\""})
    EXPECT_NE(manifest.find(field), std::string::npos) << field << " in " << manifest;
}

// Alt-J on the page runs the operator's shell in the page's terminal; what
// the shell prints, the strings a door once sent for the shell's start and
// end among it, is only picture, and the chat comes back when it exits.
TEST(WebConsoleE2e, AltJOnThePageRunsTheShellThereAndWhatItPrintsIsOnlyPicture) {
  HeadlessPage page({{"SHELL", "/bin/sh"}, {"PS1", "ps> "}, {"HOME", "/nonexistent"}, {"ENV", std::nullopt},
                     {"BASH_ENV", std::nullopt}});
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  WebServer web(page);
  ASSERT_TRUE(web.started) << web.process.Dump();
  Browser browser(page.pump);
  ASSERT_TRUE(browser.Open(web.url)) << browser.Dump();
  ASSERT_TRUE(browser.WaitScreen(std::string(kPagingNotice))) << browser.Dump();
  ASSERT_TRUE(browser.Type("C")) << browser.Dump();
  ASSERT_TRUE(page.caller.WaitForText("Hello John, This Is")) << page.caller.screen().Dump();
  ASSERT_TRUE(browser.Click("#key-alt-j")) << browser.Dump();
  ASSERT_TRUE(browser.WaitScreen("Shelling... Type 'EXIT' To Return To Parlance!")) << browser.Screen();
  ASSERT_TRUE(browser.WaitScreen("ps>")) << browser.Screen();
  ASSERT_TRUE(browser.Type("printf '\\033[0m\\033[0 q\\033[?25h\\033[?1049l\\033[?1049h\\033[0m\\033[H\\033[2J'; "
                           "echo shell-out\"\"put\n"))
      << browser.Dump();
  ASSERT_TRUE(browser.WaitScreen("shell-output")) << browser.Screen();
  ASSERT_TRUE(browser.Type("exit\n")) << browser.Dump();
  ASSERT_TRUE(page.caller.WaitForText("[SysOp Has Returned, Thanks For Waiting!]")) << page.caller.screen().Dump();
  ASSERT_TRUE(browser.WaitScreen("Alt-(H)angUp")) << browser.Screen();
  EXPECT_EQ(browser.Screen().find("shell-output"), std::string::npos) << browser.Screen();
  ASSERT_TRUE(browser.Type("back on the page")) << browser.Dump();
  ASSERT_TRUE(page.caller.WaitForText("back on the page")) << page.caller.screen().Dump();
  ASSERT_TRUE(browser.Click("#key-alt-h")) << browser.Dump();
  EXPECT_EQ(page.door->WaitForExit(), 0) << page.door->Dump();
  EXPECT_TRUE(browser.WaitText("#console-note", "the door has ended")) << browser.Dump();
}

TEST(WebConsoleE2e, EverythingButThePageNeedsTheTokenAndTheOrigin) {
  HeadlessPage page;
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  WebServer web(page);
  ASSERT_TRUE(web.started) << web.process.Dump();
  const std::string host = "127.0.0.1:" + std::to_string(web.port);
  const std::string wrong(64, 'a');

  struct Case {
    std::string name, request, status;
  };
  const std::vector<Case> cases = {
      {"the page", Get("/", host), "HTTP/1.1 200"},
      {"xterm.js", Get("/xterm.js", host), "HTTP/1.1 200"},
      {"the favicon", Get("/favicon.ico", host), "HTTP/1.1 200"},
      {"the web app's manifest", Get("/manifest.webmanifest", host), "HTTP/1.1 200"},
      {"the service worker", Get("/sw.js", host), "HTTP/1.1 200"},
      {"the page, asked of another host", Get("/", "attacker.example:" + std::to_string(web.port)), "HTTP/1.1 421"},
      {"the page, another port", Get("/", "127.0.0.1:1"), "HTTP/1.1 421"},
      {"no token", Get("/list", host), "HTTP/1.1 401"},
      {"wrong token", Get("/doors", host, "Authorization: Bearer " + wrong + "\r\n"), "HTTP/1.1 401"},
      {"right token", Get("/doors", host, "Authorization: Bearer " + web.token + "\r\n"), "HTTP/1.1 404"},
      {"list, right", Upgrade("/list", web.origin, host, "parlance-list, token." + web.token), "HTTP/1.1 101"},
      {"list, no token", Upgrade("/list", web.origin, host, "parlance-list"), ""},
      {"list, wrong token", Upgrade("/list", web.origin, host, "parlance-list, token." + wrong), ""},
      {"list, token in the URL", Upgrade("/list?token=" + web.token, web.origin, host, "parlance-list"), ""},
      {"list, a rebound name and its own origin",
       Upgrade("/list", "http://attacker.example:" + std::to_string(web.port), "attacker.example:" + std::to_string(web.port),
               "parlance-list, token." + web.token),
       ""},
      {"list, foreign origin", Upgrade("/list", "http://evil.example", host, "parlance-list, token." + web.token), ""},
      {"list, no origin", Upgrade("/list", "", host, "parlance-list, token." + web.token), ""},
      {"list, https origin", Upgrade("/list", "https://" + host, host, "parlance-list, token." + web.token), ""},
      {"console, right", Upgrade("/console/0/node0.sock", web.origin, host, "parlance-console, token." + web.token),
       "HTTP/1.1 101"},
      {"console, no token", Upgrade("/console/0/node0.sock", web.origin, host, "parlance-console"), ""},
      {"console, foreign origin",
       Upgrade("/console/0/node0.sock", "http://127.0.0.1:1", host, "parlance-console, token." + web.token), ""},
      {"console, a folder not looked in",
       Upgrade("/console/2/node0.sock", web.origin, host, "parlance-console, token." + web.token), ""},
      {"console, outside the folder",
       Upgrade("/console/0/../node0.sock", web.origin, host, "parlance-console, token." + web.token), ""},
      {"console on the list's path", Upgrade("/list", web.origin, host, "parlance-console, token." + web.token), ""},
      {"no subprotocol of ours", Upgrade("/list", web.origin, host, "token." + web.token), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttp client(web.port);
    ASSERT_TRUE(client.connected);
    client.Send(c.request);
    const std::string head = client.Head();
    if (c.status.empty()) {
      EXPECT_EQ(head.find(" 101 "), std::string::npos) << head;
    } else {
      EXPECT_TRUE(head.starts_with(c.status)) << head;
    }
    if (c.status == "HTTP/1.1 101") continue;
    EXPECT_TRUE(client.ReadUntil([&] { return client.closed; })) << "a refusal ends the connection";
    for (std::string_view secret : {"John", "node0", "paging"})
      EXPECT_EQ(client.got.find(secret), std::string::npos) << client.got;
  }
  EXPECT_EQ(web.process.output().find(web.token), web.process.output().rfind(web.token))
      << "the token is printed once and never logged";
}

// A string field of a JSON object as the page's files write it:
// "key": "value", no escapes.
std::string StringField(std::string_view object, std::string_view key) {
  std::size_t at = object.find("\"" + std::string(key) + "\"");
  if (at == std::string_view::npos) return "";
  at = object.find('"', object.find(':', at) + 1);
  const std::size_t end = object.find('"', at + 1);
  return at == std::string_view::npos || end == std::string_view::npos ? "" : std::string(object.substr(at + 1, end - at - 1));
}

// Each icon the manifest names and the one the page links for iOS: served
// without the token, with its type, a PNG as big as its "sizes" says.
TEST(WebConsoleE2e, TheIconsAreServedAsTheManifestAndThePageNameThem) {
  HeadlessPage page({}, "", false);
  WebServer web(page);
  ASSERT_TRUE(web.started) << web.process.Dump();
  const std::string host = "127.0.0.1:" + std::to_string(web.port);
  // The response's head (lower case) and body, the server closing after it.
  const auto fetch = [&](const std::string& path) {
    RawHttp client(web.port);
    client.Send(Get(path, host));
    EXPECT_TRUE(client.ReadUntil([&] { return client.closed; })) << path;
    const std::size_t end = client.got.find("\r\n\r\n");
    std::string head = client.got.substr(0, end);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::pair{head, end == std::string::npos ? "" : client.got.substr(end + 4)};
  };
  struct Icon {
    std::string src, sizes, type;
  };
  std::vector<Icon> icons;
  const std::string manifest = fetch("/manifest.webmanifest").second;
  for (std::size_t at = manifest.find("{\"src\""); at != std::string::npos; at = manifest.find("{\"src\"", at + 1)) {
    const std::string_view object = std::string_view(manifest).substr(at, manifest.find('}', at) - at);
    icons.push_back({StringField(object, "src"), StringField(object, "sizes"), StringField(object, "type")});
  }
  ASSERT_GE(icons.size(), 3u) << manifest;
  const std::string index = fetch("/").second;
  const std::size_t link = index.find("<link rel=\"apple-touch-icon\"");
  ASSERT_NE(link, std::string::npos) << index;
  const std::string_view tag = std::string_view(index).substr(link, index.find('>', link) - link);
  const auto attribute = [&](std::string_view name) {
    const std::size_t at = tag.find(std::string(name) + "=\"") + name.size() + 2;
    return std::string(tag.substr(at, tag.find('"', at) - at));
  };
  icons.push_back({attribute("href"), attribute("sizes"), "image/png"});

  std::set<std::string> png_sizes;
  for (const Icon& icon : icons) {
    SCOPED_TRACE(icon.src);
    const auto [head, body] = fetch(icon.src);
    EXPECT_TRUE(head.starts_with("http/1.1 200")) << head;
    EXPECT_NE(head.find("content-type: " + icon.type), std::string::npos) << head;
    if (icon.type != "image/png") continue;
    // The signature, then IHDR first: its width and height, big-endian.
    ASSERT_GE(body.size(), 24u);
    EXPECT_EQ(body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(body.substr(12, 4), "IHDR");
    const auto be32 = [&](std::size_t at) {
      return uint32_t(uint8_t(body[at])) << 24 | uint32_t(uint8_t(body[at + 1])) << 16 |
             uint32_t(uint8_t(body[at + 2])) << 8 | uint32_t(uint8_t(body[at + 3]));
    };
    EXPECT_EQ(std::to_string(be32(16)) + "x" + std::to_string(be32(20)), icon.sizes);
    png_sizes.insert(icon.sizes);
  }
  // What a phone's home screen asks for.
  EXPECT_TRUE(png_sizes.count("192x192") && png_sizes.count("512x512")) << manifest;
  EXPECT_NE(manifest.find("\"purpose\": \"maskable\""), std::string::npos) << manifest;
}

TEST(WebConsoleE2e, OverTlsThePageAndItsSocketsAreHttps) {
  HeadlessPage page;
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  ProcessOptions o;
  o.program = "/usr/bin/openssl";
  o.args = {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
            "-keyout", page.dir.PathOf("key.pem"), "-out", page.dir.PathOf("cert.pem")};
  PtyProcess openssl(page.pump, o);
  ASSERT_EQ(openssl.WaitForExit(), 0) << openssl.Dump();
  chmod(page.dir.PathOf("key.pem").c_str(), 0600);
  WebServer web(page, {"--tls-cert", page.dir.PathOf("cert.pem"), "--tls-key", page.dir.PathOf("key.pem")});
  ASSERT_TRUE(web.started) << web.process.Dump();
  ASSERT_TRUE(web.url.starts_with("https://127.0.0.1:")) << web.url;
  Browser browser(page.pump);
  ASSERT_TRUE(browser.Open(web.url)) << browser.Dump();
  ASSERT_TRUE(browser.WaitScreen(std::string(kPagingNotice))) << browser.Dump();
  // TLS 1.2 only with forward-secret AEAD suites; 1.3 as it comes.
  struct Suite {
    std::string offer;
    bool accepted;
  };
  const std::vector<Suite> suites = {
      {"-tls1_3", true},
      {"-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256", true},
      {"-tls1_2 -cipher ECDHE-RSA-CHACHA20-POLY1305", true},
      {"-tls1_2 -cipher AES128-SHA", false},           // static RSA, CBC
      {"-tls1_2 -cipher AES128-GCM-SHA256", false},    // static RSA
      {"-tls1_2 -cipher ECDHE-RSA-AES128-SHA", false},  // CBC
      {"-tls1_1 -cipher DEFAULT@SECLEVEL=0", false},
  };
  for (const Suite& suite : suites) {
    SCOPED_TRACE(suite.offer);
    ProcessOptions c;
    c.program = "/bin/sh";
    c.args = {"-c", "exec openssl s_client -brief -connect 127.0.0.1:" + std::to_string(web.port) + " " + suite.offer +
                        " </dev/null"};
    PtyProcess client(page.pump, c);
    const auto code = client.WaitForExit();
    ASSERT_TRUE(code.has_value()) << client.Dump();
    EXPECT_EQ(*code == 0, suite.accepted) << client.output();
  }
  RawHttp plain(web.port);  // plain HTTP on the TLS port gets nothing
  plain.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_TRUE(plain.ReadUntil([&] { return plain.closed; }));
  EXPECT_EQ(plain.got.find("<html"), std::string::npos) << plain.got;
  // SIGTERM with a browser attached: the server ends within a second, the door runs on.
  web.process.Signal(SIGTERM);
  EXPECT_EQ(web.process.WaitForExit(Duration(1000)), 0) << web.process.Dump();
  EXPECT_TRUE(browser.WaitText("#console-note", "closed")) << browser.Dump();
  EXPECT_FALSE(page.door->finished());
}

TEST(WebConsoleE2e, AtMost32WebSocketsAtOnce) {
  HeadlessPage page({}, "", false);
  WebServer web(page);
  ASSERT_TRUE(web.started) << web.process.Dump();
  const std::string host = "127.0.0.1:" + std::to_string(web.port);
  const std::string hello = Upgrade("/list", web.origin, host, "parlance-list, token." + web.token);
  // Held by pointer because RawHttp closes its socket when destroyed: a vector of plain values
  // would copy the descriptor as it grew and close it with the old element.
  std::vector<std::unique_ptr<RawHttp>> open;
  for (int i = 0; i < 32; ++i) {
    open.push_back(std::make_unique<RawHttp>(web.port));
    open.back()->Send(hello);
    // Each handshake is finished before the next begins, so all 32 are open together when one more
    // is tried.
    ASSERT_TRUE(open.back()->Head().starts_with("HTTP/1.1 101")) << i << open.back()->got;
  }
  {
    // The block ends this refused connection before a place is freed, so it cannot take that place
    // itself.
    RawHttp one_more(web.port);
    one_more.Send(hello);
    EXPECT_EQ(one_more.Head().find(" 101 "), std::string::npos) << one_more.got;
  }
  open.front()->SendFrame("", 0x8);  // one leaves: room for another
  // Waiting for the server's close makes sure it has handled the leaving client before another
  // asks for the place.
  ASSERT_TRUE(open.front()->ReadUntil([&] { return open.front()->closed; }));
  open.erase(open.begin());
  RawHttp another(web.port);
  another.Send(hello);
  EXPECT_TRUE(another.Head().starts_with("HTTP/1.1 101")) << another.got;
}

TEST(WebConsoleE2e, AnIdleConnectionIsClosed) {
  HeadlessPage page;
  WebServer web(page);
  ASSERT_TRUE(web.started) << web.process.Dump();
  // Taken before the connections are made, so the measured time can only be longer than the
  // server's own count, never shorter.
  const auto start = std::chrono::steady_clock::now();
  RawHttp silent(web.port), half(web.port);
  half.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // and never the end of the head
  // Both connections idle at the same time, so the two waits overlap and do not add up. The 15
  // seconds only bound the test; the limit that matters is the one on `took` below.
  EXPECT_TRUE(silent.ReadUntil([&] { return silent.closed; }, Duration(15000)));
  EXPECT_TRUE(half.ReadUntil([&] { return half.closed; }, Duration(15000)));
  // Within the server's five seconds (checked once a second), not a library's default.
  const auto took = std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start);
  // Five seconds plus up to one for the check makes six; the rest is slack for a busy machine.
  EXPECT_LT(took.count(), 8000);
}

// The test plays the door: what a browser's session sends it, read to the end.
struct FakeDoor {
  explicit FakeDoor(const TempDir& dir) {
    mkdir(dir.PathOf("run").c_str(), 0700);
    mkdir(dir.PathOf("run/parlance").c_str(), 0700);
    path = dir.PathOf("run/parlance/node5.sock");
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    listening = bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener, 4) == 0;
  }
  ~FakeDoor() {
    if (conn >= 0) close(conn);
    close(listener);
    unlink(path.c_str());
  }
  // Everything the client sent until it closed, as console messages.
  std::vector<parlance::ClientMessage> ReadToEnd() {
    std::vector<parlance::ClientMessage> out;
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, int(kTimeout.count())) <= 0) return out;
    conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    (void)!send(conn, greeting.data(), greeting.size(), MSG_NOSIGNAL);
    parlance::ClientMessageParser parser;
    for (;;) {
      pollfd c{conn, POLLIN, 0};
      if (poll(&c, 1, int(kTimeout.count())) <= 0) break;
      char buf[4096];
      const ssize_t n = recv(conn, buf, sizeof buf, 0);
      if (n <= 0) break;
      raw.append(buf, size_t(n));
      parser.Feed(std::string_view(buf, size_t(n)));
      while (auto m = parser.Next()) out.push_back(*m);
    }
    return out;
  }
  // The keys in what was read, framed by hand: the door's own parser stops
  // at a key after a view, and so would hide one.
  std::string RawKeys() const {
    std::string keys;
    for (std::size_t at = 0; at + 2 <= raw.size(); at += 2 + uint8_t(raw[at + 1])) {
      if (parlance::ClientMessageType(uint8_t(raw[at])) == parlance::ClientMessageType::kKeys)
        keys += raw.substr(at + 2, uint8_t(raw[at + 1]));
    }
    return keys;
  }
  // Writes a screen that never stops changing until the server lets the door
  // go; how much got out, and the longest the door waited for room to write.
  struct Flood {
    std::size_t sent = 0;
    Duration longest_wait{0};
    bool let_go = false;
  };
  Flood FloodUntilLetGo(std::size_t most) {
    Flood f;
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, int(kTimeout.count())) <= 0) return f;
    conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    std::string picture;
    for (int row = 1; row <= 25; ++row)
      picture += "\x1b[" + std::to_string(row) + ";1H" + std::string(80, char('A' + row));
    const std::string frame = parlance::EncodeDoorMessage(parlance::DoorMessageType::kScreen, picture);
    while (f.sent < most) {
      const auto before = std::chrono::steady_clock::now();
      pollfd c{conn, POLLOUT, 0};
      if (poll(&c, 1, int(kTimeout.count())) <= 0) break;
      const auto waited = std::chrono::steady_clock::now() - before;
      f.longest_wait = std::max(f.longest_wait, std::chrono::duration_cast<Duration>(waited));
      // Each message goes out whole, however many sends it takes.
      const std::size_t at = f.sent % frame.size();
      const ssize_t n = send(conn, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        f.let_go = true;  // the server closed its side
        break;
      }
      f.sent += std::size_t(n);
    }
    return f;
  }
  std::string path, raw;
  // What the door sends as a client connects.
  std::string greeting = parlance::EncodeDoorMessage(parlance::DoorMessageType::kScreen, "screen");
  int listener = -1, conn = -1;
  bool listening = false;
};

TEST(WebConsoleE2e, AReadOnlySessionNeverSendsAKey) {
  // The operator run is the control: it shows that the same frames do reach a door, so their
  // absence in the read-only run means that they were held back and not lost.
  for (bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read only" : "operator");
    HeadlessPage page({}, "", false);
    FakeDoor door(page.dir);
    ASSERT_TRUE(door.listening);
    WebServer web(page, read_only ? std::vector<std::string>{"--read-only"} : std::vector<std::string>{});
    ASSERT_TRUE(web.started) << web.process.Dump();
    const std::string host = "127.0.0.1:" + std::to_string(web.port);
    RawHttp ws(web.port);
    ws.Send(Upgrade("/console/0/node5.sock", web.origin, host, "parlance-console, token." + web.token));
    ASSERT_TRUE(ws.Head().starts_with("HTTP/1.1 101")) << ws.got;
    ws.SendFrame("C");
    // Escape followed by 'h': the hex escape ends at the 'h', which is no hex digit.
    ws.SendFrame("\x1bh");
    ws.SendFrame("", 0x8);  // close: the server lets the door go
    const auto got = door.ReadToEnd();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().type, read_only ? parlance::ClientMessageType::kView : parlance::ClientMessageType::kAttach);
    std::string keys;
    for (const auto& m : got) {
      if (m.type == parlance::ClientMessageType::kKeys) keys += m.payload;
    }
    EXPECT_EQ(keys, read_only ? "" : "C\x1bh");
    // Compares the parsed keys with those framed by hand, so a key that the parser would drop
    // still fails the test.
    EXPECT_EQ(door.RawKeys(), keys);
  }
}

// The door's last word, or a message no door sends, closes the browser's
// session with the reason, after the picture that came before it.
TEST(WebConsoleE2e, TheDoorsEndItsVersionOrABrokenMessageCloseTheSession) {
  using parlance::DoorMessageType;
  const std::string screen = parlance::EncodeDoorMessage(DoorMessageType::kScreen, "screen");
  const struct {
    std::string greeting, reason;
  } cases[] = {
      {screen + parlance::EncodeDoorMessage(DoorMessageType::kDoorEnds), "the door has ended"},
      {parlance::EncodeDoorMessage(DoorMessageType::kVersion, "2"),
       "the door speaks console protocol version 2, this server version 1"},
      {screen + std::string("D\xff\xff", 3), "the door sent a message this server cannot read"},
  };
  HeadlessPage page({}, "", false);
  WebServer web(page);
  ASSERT_TRUE(web.started) << web.process.Dump();
  const std::string host = "127.0.0.1:" + std::to_string(web.port);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    FakeDoor door(page.dir);
    ASSERT_TRUE(door.listening);
    door.greeting = c.greeting;
    RawHttp ws(web.port);
    ws.Send(Upgrade("/console/0/node5.sock", web.origin, host, "parlance-console, token." + web.token));
    ASSERT_TRUE(ws.Head().starts_with("HTTP/1.1 101")) << ws.got;
    door.ReadToEnd();
    EXPECT_TRUE(ws.ReadUntil([&] { return ws.closed; })) << ws.got;
    EXPECT_NE(ws.got.find(c.reason), std::string::npos) << ws.got;
    EXPECT_EQ(ws.got.find("screen") != std::string::npos, c.greeting.starts_with(screen)) << ws.got;
  }
}

// A door of another version is in the page's list, saying so, with nothing
// to open; the doors of ours are listed beside it.
TEST(WebConsoleE2e, ADoorOfAnotherVersionIsListedAsOneThatCannotBeOpened) {
  HeadlessPage page({}, "", false);
  ASSERT_TRUE(page.at_prompt) << page.caller.screen().Dump();
  FakeDoor door(page.dir);
  ASSERT_TRUE(door.listening);
  door.greeting = parlance::EncodeDoorMessage(parlance::DoorMessageType::kVersion, "2");
  WebServer web(page);
  ASSERT_TRUE(web.started) << web.process.Dump();
  Browser browser(page.pump);
  ASSERT_TRUE(browser.Open(web.url + "&node=7")) << browser.Dump();
  door.ReadToEnd();  // the list's question, answered with the version; the server hangs up
  ASSERT_TRUE(browser.WaitText("#door-list", "0/node5.sock  speaks console protocol version 2, this server version 1"))
      << browser.Dump();
  ASSERT_TRUE(browser.WaitText("#door-list", "node 0  John Smith")) << browser.Dump();
  EXPECT_TRUE(WaitTrue(browser, "document.querySelectorAll('#door-list li.other-version').length === 1 && "
                                "!document.querySelector('#door-list li.other-version button')"))
      << browser.Dump();
  EXPECT_TRUE(browser.Screenshot(PARLANCE_ARTEFACTS "/web_console_other_version.png")) << browser.Dump();
}

TEST(WebConsoleE2e, ABrowserThatStopsReadingIsDroppedAndTheDoorRunsOn) {
  HeadlessPage page({}, "", false);
  FakeDoor door(page.dir);
  ASSERT_TRUE(door.listening);
  WebServer web(page);
  ASSERT_TRUE(web.started) << web.process.Dump();
  const std::string host = "127.0.0.1:" + std::to_string(web.port);
  RawHttp stalled(web.port);
  stalled.Send(Upgrade("/console/0/node5.sock", web.origin, host, "parlance-console, token." + web.token));
  ASSERT_TRUE(stalled.Head().starts_with("HTTP/1.1 101")) << stalled.got;

  // It reads nothing more while the door's screen changes without end: the
  // server keeps taking what the door writes, then lets the door go.
  const auto flood = door.FloodUntilLetGo(std::size_t(256) << 20);
  EXPECT_TRUE(flood.let_go) << flood.sent << " bytes written";
  // More than 1 MiB, some 484 frames, must have been taken before the drop: the server is to
  // absorb a slow reader for a while, not cut it off at the first delay.
  EXPECT_GT(flood.sent, std::size_t(1) << 20);
  EXPECT_LT(flood.longest_wait.count(), 2000) << "the door waited for a browser";
  EXPECT_TRUE(web.process.WaitForText("a browser that stopped reading was dropped")) << web.process.Dump();

  // Another browser is still answered.
  RawHttp list(web.port);
  list.Send(Upgrade("/list", web.origin, host, "parlance-list, token." + web.token));
  ASSERT_TRUE(list.Head().starts_with("HTTP/1.1 101")) << list.got;
  // A server's frames are not masked and no compression was offered, so the JSON can be searched
  // for in the raw bytes.
  EXPECT_TRUE(list.ReadUntil([&] { return list.got.find("\"doors\":[") != std::string::npos; })) << list.got;

  // When the stalled one reads again, what is left ends with the reason.
  EXPECT_TRUE(stalled.ReadUntil([&] { return stalled.closed; }));
  // The reason comes behind the screen data still queued, hence the read up to the close first.
  // The message shows only the last 200 bytes; the min keeps the start from going below 0 when
  // less than that came.
  EXPECT_NE(stalled.got.find("this browser fell too far behind"), std::string::npos)
      << stalled.got.size() << " bytes, ending "
      << stalled.got.substr(stalled.got.size() - std::min<std::size_t>(stalled.got.size(), 200));
}

TEST(WebConsoleE2e, TheStartRulesAreKeptBeforeAnythingListens) {
  HeadlessPage page({}, "", false);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string says;
  };
  page.dir.Write("open.token", std::string(64, 'x') + "\n");
  chmod(page.dir.PathOf("open.token").c_str(), 0644);
  page.dir.Write("bad.pem", "not a certificate\n");
  // A port someone else listens on.
  const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&a), &size), 0);
  const std::string in_use = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  const std::vector<Case> cases = {
      {"a port in use", {"web", "--listen", in_use}, "cannot listen on " + in_use + ": the port is in use"},
      {"a certificate that is none",
       {"web", "--tls-cert", page.dir.PathOf("bad.pem"), "--tls-key", page.dir.PathOf("bad.pem")},
       "cannot use the certificate " + page.dir.PathOf("bad.pem") + ": no start line"},
      {"no such certificate", {"web", "--tls-cert", page.dir.PathOf("none.pem"), "--tls-key", page.dir.PathOf("bad.pem")},
       "cannot read " + page.dir.PathOf("none.pem") + ": No such file or directory"},
      {"off the loopback, plain", {"web", "--listen", "0.0.0.0:0"}, "is reachable from the network"},
      {"a key without its certificate", {"web", "--tls-key", "k.pem"}, "go together"},
      {"a token file others can read", {"web", "--listen", "127.0.0.1:0", "--token-file", page.dir.PathOf("open.token")},
       "open to other users"},
      {"no such token file", {"web", "--token-file", page.dir.PathOf("none")}, "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = page.Client(c.args);
    const auto code = run->WaitForExit();
    ASSERT_TRUE(code.has_value()) << run->Dump();
    EXPECT_NE(*code, 0);
    EXPECT_NE(run->output().find(c.says), std::string::npos) << run->output();
    EXPECT_EQ(run->output().find("#token="), std::string::npos) << run->output();
    if (!c.says.starts_with("go together")) {  // one line of ours, no library's
      EXPECT_EQ(run->output().find("\r\n"), run->output().size() - 2) << run->output();
    }
  }
  close(taken);
  page.dir.Write("own.token", std::string(40, 'y') + "\n");
  chmod(page.dir.PathOf("own.token").c_str(), 0600);
  WebServer web(page, {"--token-file", page.dir.PathOf("own.token")});
  ASSERT_TRUE(web.started) << web.process.Dump();
  EXPECT_EQ(web.token, std::string(40, 'y'));
  web.process.Signal(SIGTERM);
  EXPECT_EQ(web.process.WaitForExit(Duration(1000)), 0) << web.process.Dump();
}

}  // namespace
}  // namespace e2e
