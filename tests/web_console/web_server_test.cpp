// The web server's refusals, tried through libwebsockets' own client
// against a server forked from this test: the Host a handshake names and
// the frames a client may send.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <poll.h>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <libwebsockets.h>

#include "console_protocol/console_protocol.h"
#include "web_console/web_server.h"
#include "websocket/frames.h"

namespace parlance::web {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(10);
const std::string kToken(64, 'b');

// RunWebServer in a child of its own, on a free loopback port.
class ForkedServer {
 public:
  explicit ForkedServer(std::vector<std::string> host_names = {}, std::vector<std::string> usage_logs = {}) {
    char dir[] = "/tmp/parlance-web-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      WebOptions o;
      o.listen = *ParseListen("127.0.0.1:0");
      o.token = kToken;
      o.folders = {dir_};
      o.host_names = std::move(host_names);
      o.usage_logs = std::move(usage_logs);
      _exit(RunWebServer(o));
    }
    close(out[1]);
    std::string line;
    const auto end = Clock::now() + kDeadline;
    while (line.find('\n') == std::string::npos && Clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char buf[256];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, std::size_t(n));
    }
    close(out[0]);
    const std::size_t colon = line.rfind(':', line.find("/#token="));
    if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
  }
  ~ForkedServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) (void)!std::system(("rm -rf " + dir_).c_str());
  }
  // SIGTERM, then the exit status when it ends within the deadline.
  std::optional<int> Terminate(std::chrono::milliseconds deadline) {
    const int pidfd = int(syscall(SYS_pidfd_open, pid_, 0));
    kill(pid_, SIGTERM);
    pollfd p{pidfd, POLLIN, 0};
    const bool ended = pidfd >= 0 && poll(&p, 1, int(deadline.count())) == 1;
    if (pidfd >= 0) close(pidfd);
    if (!ended) return std::nullopt;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int port() const { return port_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// What one client connection came to.
struct Outcome {
  bool established = false, refused = false, closed = false;
  int close_code = 0;  // as the server's close frame gave it
  std::string received, error;
  std::vector<std::string> messages;  // each whole
  std::string message;  // the one coming in
  std::vector<std::string> to_send;  // text frames, once established
};

int ClientCallback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
  auto* o = static_cast<Outcome*>(lws_get_opaque_user_data(wsi));
  if (!o) return 0;
  switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
      o->established = true;
      if (!o->to_send.empty()) lws_callback_on_writable(wsi);
      break;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
      o->refused = true;
      if (in) o->error.assign(static_cast<const char*>(in), len ? len : std::strlen(static_cast<const char*>(in)));
      break;
    case LWS_CALLBACK_CLIENT_RECEIVE:
      o->received.append(static_cast<const char*>(in), len);
      if (lws_is_first_fragment(wsi)) o->message.clear();
      o->message.append(static_cast<const char*>(in), len);
      if (lws_is_final_fragment(wsi)) o->messages.push_back(o->message);
      break;
    case LWS_CALLBACK_CLIENT_WRITEABLE: {
      if (o->to_send.empty()) break;
      std::string frame = o->to_send.front();
      o->to_send.erase(o->to_send.begin());
      std::vector<unsigned char> buf(LWS_PRE + frame.size());
      std::copy(frame.begin(), frame.end(), buf.begin() + LWS_PRE);
      lws_write(wsi, buf.data() + LWS_PRE, frame.size(), LWS_WRITE_TEXT);
      if (!o->to_send.empty()) lws_callback_on_writable(wsi);
      break;
    }
    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
      if (len >= 2) o->close_code = (static_cast<unsigned char*>(in)[0] << 8) | static_cast<unsigned char*>(in)[1];
      break;
    case LWS_CALLBACK_CLIENT_CLOSED:
      o->closed = true;
      break;
    default:
      break;
  }
  return 0;
}

const lws_protocols kClientProtocols[] = {
    {"parlance-list", ClientCallback, 0, 4096, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// One client context; each Try is one connection, served until `done`.
class Client {
 public:
  Client() {
    lws_set_log_level(getenv("LWSDEBUG") ? 0xff : 0, nullptr);
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = kClientProtocols;
    info.gid = -1;
    info.uid = -1;
    context_ = lws_create_context(&info);
  }
  ~Client() { lws_context_destroy(context_); }

  Outcome Try(int port, const std::string& host, const std::string& origin, std::vector<std::string> frames,
              const std::function<bool(const Outcome&)>& done) {
    Outcome o;
    o.to_send = std::move(frames);
    const std::string protocols = "parlance-list, token." + kToken;
    lws_client_connect_info c{};
    c.context = context_;
    c.address = "127.0.0.1";
    c.port = port;
    c.path = "/list";
    c.host = host.c_str();
    c.origin = origin.c_str();  // lws puts "http://" before it
    c.protocol = protocols.c_str();
    c.opaque_user_data = &o;
    lws* wsi = nullptr;
    c.pwsi = &wsi;
    if (!lws_client_connect_via_info(&c)) o.refused = true;
    const auto end = Clock::now() + kDeadline;
    while (!o.refused && !o.closed && !done(o) && Clock::now() < end) lws_service(context_, 100);
    if (wsi && !o.refused && !o.closed) {
      lws_set_opaque_user_data(wsi, nullptr);
      lws_set_timeout(wsi, PENDING_TIMEOUT_KILLED_BY_PARENT, LWS_TO_KILL_SYNC);
    }
    return o;
  }

 private:
  lws_context* context_ = nullptr;
};

TEST(WebServerRefusals, TheHostMustBeThisServers) {
  ForkedServer server({"bbs.example.org"});
  ASSERT_GT(server.port(), 0);
  const std::string port = ":" + std::to_string(server.port());
  struct Case {
    std::string name, host;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"the address listened on", "127.0.0.1" + port, true},
      {"localhost on loopback", "localhost" + port, true},
      {"a name given", "bbs.example.org" + port, true},
      {"a rebound name, its own Origin", "attacker.example" + port, false},
      {"another port", "127.0.0.1:1", false},
  };
  Client client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = client.Try(server.port(), c.host, c.host, {},
                                 [](const Outcome& o) { return !o.received.empty(); });
    EXPECT_EQ(o.established, c.admitted) << o.error;
    EXPECT_EQ(o.refused, !c.admitted);
    if (c.admitted) {
      EXPECT_NE(o.received.find("\"doors\":["), std::string::npos) << o.received;
    }
  }
}

TEST(WebServerRefusals, ATextFrameThatIsNotUtf8EndsTheConnection) {
  ForkedServer server;
  ASSERT_GT(server.port(), 0);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string name;
    std::vector<std::string> frames;
  };
  // Each ends with a bad frame: the good ones before it must not close.
  const std::vector<Case> cases = {
      {"a lone continuation byte", {"\x80"}},
      {"UTF-8 then an overlong slash", {"caf\xc3\xa9", "\xc0\xaf"}},
      {"a surrogate", {"\xed\xa0\x80"}},
      {"cut short", {"ok", "\xe2\x82"}},
  };
  Client client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = client.Try(server.port(), host, host, c.frames,
                                 [](const Outcome& o) { return o.close_code != 0; });
    EXPECT_TRUE(o.established);
    EXPECT_EQ(o.close_code, LWS_CLOSE_STATUS_INVALID_PAYLOAD);
  }
}

int ConnectTcp(int port);

// Reads from `fd` into `in` until `enough(in)`, the peer's end or the
// deadline, at most `chunk` bytes a read.
void ReadUntil(int fd, std::string& in, const std::function<bool(std::string&)>& enough, std::size_t chunk = 4096) {
  const auto end = Clock::now() + kDeadline;
  while (!enough(in) && Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buf[4096];
    const ssize_t n = recv(fd, buf, std::min(chunk, sizeof buf), 0);
    if (n <= 0) break;
    in.append(buf, std::size_t(n));
  }
}

// A list WebSocket opened by hand on a plain socket, so that what no
// browser's library would send can be: the upgrade's 101 read, the fd left.
int OpenRawWebSocket(int port) {
  const int fd = ConnectTcp(port);
  if (fd < 0) return -1;
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const std::string upgrade = "GET /list HTTP/1.1\r\nHost: " + host +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                              "Origin: http://" + host + "\r\nSec-WebSocket-Protocol: parlance-list, token." + kToken +
                              "\r\n\r\n";
  std::string got;
  (void)!send(fd, upgrade.data(), upgrade.size(), MSG_NOSIGNAL);
  // A byte at a time: the frames after the head stay unread.
  ReadUntil(fd, got, [](std::string& in) { return in.find("\r\n\r\n") != std::string::npos; }, 1);
  if (!got.starts_with("HTTP/1.1 101 ")) {
    close(fd);
    return -1;
  }
  return fd;
}

// What the server answers `bytes` with, until it closes: each of its frames
// as "opcode:payload", a close frame's as "close:<code>".
std::vector<std::string> ServerFramesAfter(int fd, const std::string& bytes) {
  (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string in;
  std::vector<std::string> frames;
  ReadUntil(fd, in, [&](std::string& in) {
    // Every whole frame in what came so far (a server's: never masked).
    while (in.size() >= 2) {
      const auto op = uint8_t(in[0]) & 0x0F;
      std::size_t len = uint8_t(in[1]) & 0x7F, at = 2;
      if (uint8_t(in[1]) & 0x80) return true;  // masked: no server frame
      if (len == 126) {
        if (in.size() < 4) break;
        len = std::size_t(uint8_t(in[2])) << 8 | uint8_t(in[3]);
        at = 4;
      }
      if (in.size() < at + len) break;
      const std::string payload = in.substr(at, len);
      in.erase(0, at + len);
      if (op == 0x8) {
        const int code = payload.size() >= 2 ? uint8_t(payload[0]) << 8 | uint8_t(payload[1]) : 0;
        frames.push_back("close:" + std::to_string(code));
        return true;
      }
      frames.push_back(std::to_string(op) + ":" + payload);
    }
    return false;
  });
  return frames;
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += char(b);
  return out;
}

// Frames no browser sends, each answered by a close with RFC 6455's code.
TEST(WebServerRefusals, AFrameAgainstTheRulesIsClosedWithItsCode) {
  ForkedServer server;
  ASSERT_GT(server.port(), 0);
  using websocket::EncodeClientFrame;
  using websocket::Opcode;
  const std::string mask = Bytes({1, 2, 3, 4});
  struct Case {
    std::string name, bytes;
    int code;
  };
  const std::vector<Case> cases = {
      {"an unmasked text frame", Bytes({0x81, 0x02, 'h', 'i'}), 1002},
      {"a ping over 125 bytes", Bytes({0x89, 0xFE, 0x00, 0x7E}) + mask + std::string(126, 'p'), 1002},
      {"a fragmented ping", Bytes({0x09, 0x81}) + mask + "p", 1002},
      {"reserved bits set", Bytes({0xC1, 0x81}) + mask + "x", 1002},
      {"an unknown opcode", Bytes({0x83, 0x81}) + mask + "x", 1002},
      {"a frame over the cap", Bytes({0x82, 0xFF, 0, 0, 0, 0, 0, 0x10, 0, 0}) + mask, 1009},
      {"not UTF-8 across fragments",
       EncodeClientFrame(Opcode::kText, "\xe2", 7, false) + EncodeClientFrame(Opcode::kContinuation, "(", 7), 1007},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = OpenRawWebSocket(server.port());
    ASSERT_GE(fd, 0);
    const auto frames = ServerFramesAfter(fd, c.bytes);
    close(fd);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), "close:" + std::to_string(c.code));
  }
}

// The same connection, with frames by the rules: a ping is answered and
// a close is returned.
TEST(WebServerRefusals, FramesByTheRulesAreAnswered) {
  ForkedServer server;
  ASSERT_GT(server.port(), 0);
  const int fd = OpenRawWebSocket(server.port());
  ASSERT_GE(fd, 0);
  const std::string bytes = websocket::EncodeClientFrame(websocket::Opcode::kPing, "are you there", 0x0badf00d) +
                            websocket::EncodeClientFrame(websocket::Opcode::kClose, "\x03\xe8", 5);
  const auto frames = ServerFramesAfter(fd, bytes);
  close(fd);
  EXPECT_NE(std::find(frames.begin(), frames.end(), "10:are you there"), frames.end());
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), "close:1000");
}

// The request head as our reader takes it, over a plain socket: each
// request's responses' status lines, in order, and whether the server
// ended the connection after them.
TEST(WebServerHttp, RequestsAreReadWithinTheirBounds) {
  ForkedServer server;
  ASSERT_GT(server.port(), 0);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  const std::string get = "GET /favicon.ico HTTP/1.1\r\n" + host;
  struct Case {
    std::string name, bytes;
    std::vector<std::string> statuses;
    bool ended;
  };
  const std::vector<Case> cases = {
      {"kept alive", get + "\r\n", {"HTTP/1.1 200 OK"}, false},
      {"two at once, answered in turn", get + "\r\n" + get + "Connection: close\r\n\r\n",
       {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"}, true},
      {"HTTP/1.0", "GET /favicon.ico HTTP/1.0\r\n" + host + "\r\n", {"HTTP/1.0 200 OK"}, true},
      {"a head over 4096 bytes", get + "X-Pad: " + std::string(4096, 'p') + "\r\n\r\n",
       {"HTTP/1.1 431 Request Header Fields Too Large"}, true},
      {"a header over 1024 bytes is as if missing", "GET /favicon.ico HTTP/1.1\r\nHost: " + std::string(1100, 'h') +
       "\r\n\r\n", {"HTTP/1.1 421 Misdirected Request"}, false},
      {"no request line", "hello there\r\n\r\n", {"HTTP/1.1 400 Bad Request"}, true},
      {"a body, never read", "POST /favicon.ico HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello",
       {"HTTP/1.1 401 Unauthorized"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ConnectTcp(server.port());
    ASSERT_GE(fd, 0);
    (void)!send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
    std::string in;
    std::vector<std::string> statuses;
    bool ended = false;
    ReadUntil(fd, in, [&](std::string& in) {
      // Each whole response taken off the front: its status line kept.
      for (std::size_t head_end; (head_end = in.find("\r\n\r\n")) != std::string::npos;) {
        const std::size_t length_at = in.find("content-length: ");
        const std::size_t length = std::size_t(std::atoi(in.c_str() + length_at + 16));
        if (length_at > head_end || in.size() < head_end + 4 + length) break;
        statuses.push_back(in.substr(0, in.find("\r\n")));
        in.erase(0, head_end + 4 + length);
      }
      return statuses.size() == c.statuses.size();
    });
    // Then the server's end, or no more within a moment.
    pollfd p{fd, POLLIN, 0};
    char byte;
    if (poll(&p, 1, c.ended ? int(std::chrono::milliseconds(kDeadline).count()) : 300) == 1)
      ended = recv(fd, &byte, 1, 0) == 0;
    close(fd);
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(ended, c.ended);
  }
}

// A connection that never says anything is let go of after the handshake's
// 5 seconds, as one that stops mid-request is.
TEST(WebServerHttp, ASilentConnectionIsLetGo) {
  ForkedServer server;
  ASSERT_GT(server.port(), 0);
  const int silent = ConnectTcp(server.port()), midway = ConnectTcp(server.port());
  ASSERT_GE(silent, 0);
  ASSERT_GE(midway, 0);
  (void)!send(midway, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
  const auto start = Clock::now();
  for (int fd : {silent, midway}) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    EXPECT_EQ(poll(&p, 1, int(std::chrono::milliseconds(kDeadline).count())), 1);
    EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
    close(fd);
  }
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(4));
}

TEST(WebServerList, TheRecentPagesFromTheUsageLogs) {
  char log[] = "/tmp/parlance-usage-XXXXXX";
  const int fd = mkstemp(log);
  ASSERT_GE(fd, 0);
  const std::string text =
      "03-Jan-27 09:01  John Smith Has Entered Parlance\r\n03-Jan-27 09:01  User Paged System Operator For Chat\r\n"
      "03-Jan-27 09:01  Reason: Need help\r\n03-Jan-27 09:02  SysOp Did Not Answer Page\r\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
  {
    ForkedServer server({}, {log, "/dev/zero", "/nonexistent"});  // a device and nothing are passed over
    ASSERT_GT(server.port(), 0);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    Client client;
    const Outcome o = client.Try(server.port(), host, host, {}, [](const Outcome& o) { return !o.messages.empty(); });
    ASSERT_FALSE(o.messages.empty()) << o.error;
    EXPECT_NE(o.messages.back().find("\"pages\":[{\"when\":\"03-Jan-27 09:01\",\"who\":\"John Smith\","
                                     "\"reason\":\"Need help\",\"outcome\":\"not answered\",\"missed\":true}]"),
              std::string::npos)
        << o.messages.back();
  }
  unlink(log);
}

// Load: doors and connections by the hundred, on the loopback, each test
// bounded in what it opens and in time.

int Count(std::string_view in, std::string_view what) {
  int n = 0;
  for (std::size_t at = in.find(what); at != std::string_view::npos; at = in.find(what, at + 1)) ++n;
  return n;
}

// Doors that answer a status query as a running door does, from a thread
// of their own, until destroyed: one line and goodbye, or, to a follower,
// the line with the connection kept open. Those in `other_versions` speak
// console protocol version 2: they answer so, then hang up.
class StatusDoors {
 public:
  StatusDoors(const std::string& dir, int count, std::set<int> other_versions = {}) {
    if (pipe(stop_) != 0) return;
    for (int i = 0; i < count; ++i) {
      const std::string path = dir + "/node" + std::to_string(i) + ".sock";
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
      if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
        close(fd);
        continue;
      }
      StatusLine line{std::to_string(i), path, "Caller " + std::to_string(i),
                      i == 0 ? "paging since 12:00" : "at the BBS", 0};
      if (other_versions.count(i)) {
        doors_.push_back({fd, EncodeDoorMessage(DoorMessageType::kVersion, "2"), false});
      } else {
        doors_.push_back({fd, EncodeDoorMessage(DoorMessageType::kStatus, EncodeStatusLine(line)), true});
      }
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~StatusDoors() {
    (void)!write(stop_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (const auto& d : doors_) close(d.fd);
    for (const auto& [door, c] : followers_) close(c);
    close(stop_[0]);
    close(stop_[1]);
  }
  std::size_t size() const { return doors_.size(); }
  // Connections the doors took so far.
  int Accepted() const { return accepted_; }
  // Door `i` tells its followers a new activity, as a door does on a change.
  void Change(int i, const std::string& activity) {
    const std::string status = EncodeDoorMessage(
        DoorMessageType::kStatus,
        EncodeStatusLine({std::to_string(i), "node" + std::to_string(i) + ".sock", "Caller", activity, 0}));
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [door, c] : followers_) {
      if (door == i) (void)!send(c, status.data(), status.size(), MSG_NOSIGNAL);
    }
  }

 private:
  void Serve() {
    std::vector<pollfd> fds;
    for (const auto& d : doors_) fds.push_back({d.fd, POLLIN, 0});
    fds.push_back({stop_[0], POLLIN, 0});
    for (;;) {
      if (poll(fds.data(), fds.size(), -1) < 0) return;
      if (fds.back().revents) return;
      for (std::size_t i = 0; i < doors_.size(); ++i) {
        if (!fds[i].revents) continue;
        const int c = accept4(doors_[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ++accepted_;
        // The hello first, as a door reads it: an answer before it would
        // meet a client that has not yet sent it.
        pollfd hello{c, POLLIN, 0};
        char buf[64];
        if (poll(&hello, 1, 1000) != 1 || recv(c, buf, sizeof buf, 0) <= 0) {
          close(c);
          continue;
        }
        (void)!send(c, doors_[i].status.data(), doors_[i].status.size(), MSG_NOSIGNAL);
        if (buf[0] == char(ClientMessageType::kUpdates) && doors_[i].ours) {
          std::lock_guard<std::mutex> hold(lock_);
          followers_.emplace_back(int(i), c);
        } else {
          close(c);
        }
      }
    }
  }
  struct Door {
    int fd;
    std::string status;  // its answer
    bool ours;           // our version: a follower stays connected
  };
  std::vector<Door> doors_;
  std::mutex lock_;
  std::vector<std::pair<int, int>> followers_;  // door, connection
  std::atomic<int> accepted_{0};
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

int ConnectTcp(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(WebServerLoad, AHundredDoorsAreAllListed) {
  ForkedServer server;
  ASSERT_GT(server.port(), 0);
  StatusDoors doors(server.dir(), 100);
  ASSERT_EQ(doors.size(), 100u);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  Client client;
  const Outcome o = client.Try(server.port(), host, host, {}, [](const Outcome& o) {
    return !o.messages.empty() && Count(o.messages.back(), "\"door\":") == 100;
  });
  ASSERT_FALSE(o.messages.empty()) << o.error;
  EXPECT_EQ(Count(o.messages.back(), "\"door\":"), 100) << o.messages.back();
  EXPECT_NE(o.messages.back().find("\"door\":\"0/node99.sock\""), std::string::npos);
}

// With a list open the server follows each door rather than asking again:
// a door's change reaches the list with no connection more to any door.
TEST(WebServerLoad, AChangeAtADoorReachesTheListUnasked) {
  ForkedServer server;
  ASSERT_GT(server.port(), 0);
  StatusDoors doors(server.dir(), 10);
  ASSERT_EQ(doors.size(), 10u);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  Client client;
  bool changed = false;
  const Outcome o = client.Try(server.port(), host, host, {}, [&](const Outcome& o) {
    if (o.messages.empty()) return false;
    if (!changed && Count(o.messages.back(), "\"door\":") == 10) {
      changed = true;
      doors.Change(3, "in chat");
    }
    return o.messages.back().find("in chat") != std::string::npos;
  });
  ASSERT_FALSE(o.messages.empty()) << o.error;
  EXPECT_NE(o.messages.back().find("in chat"), std::string::npos) << o.messages.back();
  EXPECT_EQ(doors.Accepted(), 10) << "each door is connected to once";
}

// A door of another version is listed as one, with what it speaks, not
// left out; and taken off the list once its socket is gone.
TEST(WebServerList, ADoorOfAnotherVersionIsListedSo) {
  ForkedServer server;
  ASSERT_GT(server.port(), 0);
  StatusDoors doors(server.dir(), 3, {1});
  ASSERT_EQ(doors.size(), 3u);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const std::string listed =
      "\"otherVersions\":[{\"door\":\"0/node1.sock\",\"version\":\"2\","
      "\"note\":\"speaks console protocol version 2, this server version 1\"}]";
  bool removed = false;
  Client client;
  const Outcome o = client.Try(server.port(), host, host, {}, [&](const Outcome& o) {
    if (o.messages.empty()) return false;
    const std::string& list = o.messages.back();
    if (!removed && list.find(listed) != std::string::npos && Count(list, "\"node\":") == 2) {
      removed = true;
      unlink((server.dir() + "/node1.sock").c_str());
    }
    return removed && list.find("\"otherVersions\":[]") != std::string::npos;
  });
  ASSERT_FALSE(o.messages.empty()) << o.error;
  EXPECT_TRUE(removed) << o.messages.back();
  EXPECT_NE(o.messages.back().find("\"otherVersions\":[]"), std::string::npos) << o.messages.back();
  EXPECT_EQ(Count(o.messages.back(), "\"node\":"), 2) << o.messages.back();
}

// Connections that send the start of a request and no more, each one the
// server drops opened again at once, from a thread, until destroyed.
class HalfOpenCrowd {
 public:
  HalfOpenCrowd(int port, int count) : port_(port) {
    if (pipe(stop_) != 0) return;
    for (int i = 0; i < count; ++i) fds_.push_back(Open());
    thread_ = std::thread([this] { Hold(); });
  }
  ~HalfOpenCrowd() {
    (void)!write(stop_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (int fd : fds_) close(fd);
    close(stop_[0]);
    close(stop_[1]);
  }
  int held() const {
    return int(std::count_if(fds_.begin(), fds_.end(), [](int fd) { return fd >= 0; }));
  }

 private:
  int Open() const {
    const int fd = ConnectTcp(port_);
    const std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    if (fd >= 0) (void)!send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    return fd;
  }
  void Hold() {
    int reopened = 0;
    constexpr int kMostReopened = 20000;  // a bound on the churn, whatever the server does
    for (;;) {
      std::vector<pollfd> p;
      for (int fd : fds_) p.push_back({fd, POLLIN, 0});
      p.push_back({stop_[0], POLLIN, 0});
      if (poll(p.data(), p.size(), -1) < 0 || p.back().revents) return;
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if (!p[i].revents) continue;
        char buf[512];
        if (recv(fds_[i], buf, sizeof buf, MSG_DONTWAIT) > 0) continue;
        close(fds_[i]);
        fds_[i] = reopened++ < kMostReopened ? Open() : -1;
      }
    }
  }
  int port_;
  std::vector<int> fds_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

TEST(WebServerLoad, FiveHundredHalfOpenConnectionsKeepNoClientWaiting) {
  ForkedServer server;
  ASSERT_GT(server.port(), 0);
  StatusDoors door(server.dir(), 1);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  HalfOpenCrowd crowd(server.port(), 500);
  ASSERT_EQ(crowd.held(), 500);

  // The page, whole, over a connection of its own.
  const int fd = ConnectTcp(server.port());
  ASSERT_GE(fd, 0);
  const std::string get = "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(send(fd, get.data(), get.size(), MSG_NOSIGNAL), ssize_t(get.size()));
  std::string page;
  ReadUntil(fd, page, [](std::string& in) { return in.find("</html>") != std::string::npos; });
  close(fd);
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200")) << page.substr(0, 200);
  EXPECT_NE(page.find("</html>"), std::string::npos);

  // And the list, the paging door in it.
  Client client;
  const Outcome o = client.Try(server.port(), host, host, {}, [](const Outcome& o) {
    return !o.messages.empty() && o.messages.back().find("paging") != std::string::npos;
  });
  EXPECT_TRUE(o.established) << o.error;
  ASSERT_FALSE(o.messages.empty());
  EXPECT_NE(o.messages.back().find("\"activity\":\"paging since 12:00\""), std::string::npos) << o.messages.back();
}

TEST(WebServerLoad, ACrowdPastTheBoundIsCutToItOldestFirst) {
  // More connections than the bound, each with half a request, opened
  // faster than the half-open rule's grace lets any go: the bound alone
  // must cut them, and the newest (a real client among them) is kept.
  rlimit r{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &r), 0);
  const std::size_t crowd_size = parlance::web::kMaxBrowserConnections + 300;
  if (r.rlim_cur < crowd_size + 200) {
    r.rlim_cur = std::min<rlim_t>(r.rlim_max, crowd_size + 200);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &r), 0);
  }
  ASSERT_GE(r.rlim_cur, crowd_size + 200) << "the test needs that many descriptors";
  ForkedServer server;
  ASSERT_GT(server.port(), 0);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const std::string start = "GET / HTTP/1.1\r\nHost: " + host + "\r\n";
  std::vector<int> crowd;
  for (std::size_t i = 0; i < crowd_size; ++i) {
    const int fd = ConnectTcp(server.port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, start.data(), start.size(), MSG_NOSIGNAL), ssize_t(start.size()));
    crowd.push_back(fd);
  }
  // The last one finishes its request: it is answered.
  const std::string rest = "Connection: close\r\n\r\n";
  ASSERT_EQ(send(crowd.back(), rest.data(), rest.size(), MSG_NOSIGNAL), ssize_t(rest.size()));
  std::string page;
  ReadUntil(crowd.back(), page, [](std::string& in) { return in.find("</html>") != std::string::npos; });
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200")) << page.substr(0, 200);
  // Those let go of are the first ones, and at least as many as are past the bound.
  std::size_t cut = 0, first_kept = crowd.size();
  for (std::size_t i = 0; i + 1 < crowd.size(); ++i) {
    pollfd p{crowd[i], POLLIN, 0};
    char c;
    if (poll(&p, 1, 0) == 1 && recv(crowd[i], &c, 1, MSG_DONTWAIT) <= 0) {
      ++cut;
    } else if (first_kept == crowd.size()) {
      first_kept = i;
    }
  }
  EXPECT_GE(cut, crowd_size - parlance::web::kMaxBrowserConnections);
  EXPECT_GE(first_kept, crowd_size - parlance::web::kMaxBrowserConnections);
  for (int fd : crowd) close(fd);
}

TEST(WebServerLoad, SigtermEndsItWhateverItIsDoing) {
  ForkedServer server;
  ASSERT_GT(server.port(), 0);
  StatusDoors doors(server.dir(), 100);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  HalfOpenCrowd crowd(server.port(), 200);
  Client client;
  const Outcome o = client.Try(server.port(), host, host, {}, [](const Outcome& o) {
    return !o.messages.empty() && Count(o.messages.back(), "\"door\":") == 100;
  });
  ASSERT_TRUE(o.established) << o.error;
  // With a list open, a round under way and a crowd at the door.
  EXPECT_EQ(server.Terminate(std::chrono::milliseconds(1000)), 0);
}

}  // namespace
}  // namespace parlance::web
