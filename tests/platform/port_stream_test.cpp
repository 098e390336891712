// Byte-stream lines against socketpairs and loopback TCP: raw bytes, the
// caller leaving, hanging up, flushing with a deadline, and connect:.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "platform/keyboard.h"
#include "posix/poll_waiter.h"
#include "line/port_connect.h"
#include "line/port_stream.h"
#include "tests/platform/line_test_util.h"

namespace parlance {
namespace {

using namespace std::string_literals;
using namespace parlance::testing;

int IntOption(int fd, int level, int name) {
  int v = -1;
  socklen_t len = sizeof v;
  getsockopt(fd, level, name, &v, &len);
  return v;
}

struct SocketPair {
  SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd); }
  ~SocketPair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  int fd[2] = {-1, -1};
};

TEST(FdPort, CarriesBytesUnchanged) {
  SocketPair sp;
  StreamPort port(sp.fd[0], sp.fd[0], StreamOptions{});
  ASSERT_TRUE(port.Init());
  sp.fd[0] = -1;  // the port owns it now
  const std::string all = "\xff\xfb\x01\r\n\r\0\x1b[0m\x7f"s;
  WriteBytes(sp.fd[1], all);
  EXPECT_EQ(ReceiveBytes(port, all.size()), all);
  port.Transmit(all);
  port.FlushOutput();
  EXPECT_EQ(ReadBytes(sp.fd[1], all.size()), all);
  EXPECT_TRUE(port.Carrier());
  EXPECT_FALSE(port.NeedsCarrierPolling());
  EXPECT_TRUE(fcntl(port.Fd(), F_GETFD) & FD_CLOEXEC);
}

TEST(FdPort, CarrierLostWhenTheCallerLeaves) {
  struct Case { const char* name; bool tcp; bool half_close; };
  for (const Case c : {Case{"unix close", false, false}, Case{"unix shutdown", false, true},
                       Case{"tcp close", true, false}, Case{"tcp shutdown", true, true}}) {
    int door, caller;
    if (c.tcp) {
      std::tie(door, caller) = LoopbackTcpPair();
    } else {
      int sv[2];
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
      door = sv[0];
      caller = sv[1];
    }
    StreamPort port(door, door, StreamOptions{});
    ASSERT_TRUE(port.Init()) << c.name;
    WriteBytes(caller, "bye");
    EXPECT_EQ(ReceiveBytes(port, 3), "bye") << c.name;
    EXPECT_TRUE(port.Carrier()) << c.name;
    if (c.half_close)
      shutdown(caller, SHUT_WR);
    else
      close(caller);
    EXPECT_TRUE(LosesCarrier(port)) << c.name;
    port.Transmit("after");  // goes nowhere, and must not raise SIGPIPE
    port.FlushOutput();
    EXPECT_FALSE(port.CharReady()) << c.name;
    if (c.half_close) close(caller);
  }
}

TEST(FdPort, HangUpEndsTheConnection) {
  SocketPair sp;
  StreamPort port(sp.fd[0], sp.fd[0], StreamOptions{});
  ASSERT_TRUE(port.Init());
  sp.fd[0] = -1;
  port.SetDtr(false);
  EXPECT_FALSE(port.Carrier());
  EXPECT_TRUE(ReadsEof(sp.fd[1]));
  port.SetDtr(true);  // nothing comes back
  EXPECT_FALSE(port.Carrier());
}

TEST(FdPort, DescriptorNotOpenIsNoLine) {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(fd);  // a number that is surely free now
  StreamPort port(fd, fd, StreamOptions{});
  EXPECT_FALSE(port.Init());
  EXPECT_FALSE(port.Carrier());
}

TEST(FdPort, TcpOptionsForEchoAndPutBackAfter) {
  auto [door, caller] = LoopbackTcpPair();
  ASSERT_EQ(IntOption(door, IPPROTO_TCP, TCP_NODELAY), 0);
  const int lowat = IntOption(door, IPPROTO_TCP, TCP_NOTSENT_LOWAT);
  int copy = dup(door);  // the BBS's own handle on the same socket
  StreamPort port(copy, copy, StreamOptions{});
  ASSERT_TRUE(port.Init());
  EXPECT_EQ(IntOption(door, IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_EQ(IntOption(door, IPPROTO_TCP, TCP_NOTSENT_LOWAT), 4096);
  port.Deinit();
  EXPECT_EQ(IntOption(door, IPPROTO_TCP, TCP_NODELAY), 0);
  EXPECT_EQ(IntOption(door, IPPROTO_TCP, TCP_NOTSENT_LOWAT), lowat);
  // Letting go of the line does not end the BBS's connection.
  WriteBytes(door, "still here");
  EXPECT_EQ(ReadBytes(caller, 10), "still here");
  close(door);
  close(caller);
}

// The kernel holding the bytes is enough: a flush that waited for them to
// leave would cost a round trip per text and split output into tiny
// segments.
TEST(FdPort, FlushDoesNotWaitForTheCallerToRead) {
  auto [door, caller] = LoopbackTcpPair(1024);  // a tiny window, nothing read
  StreamPort port(door, door, StreamOptions{});
  ASSERT_TRUE(port.Init());
  const std::string block(3000, 'x');
  port.Transmit(block);
  port.FlushOutput();
  const int64_t start = LineNowMs();
  port.FlushOutput();
  EXPECT_LT(LineNowMs() - start, 50);
  EXPECT_EQ(ReadBytes(caller, block.size()), block);
  EXPECT_TRUE(port.Carrier());
  close(caller);
}

// Texts queue up until the flush, so several go out in one write; a purge
// drops what is still queued.
TEST(FdPort, TransmitQueuesUntilTheFlushAndPurgeDropsTheQueue) {
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "raw");
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    StreamPort port(sv[0], sv[0], StreamOptions{.telnet = telnet});
    ASSERT_TRUE(port.Init());
    port.Transmit("one \xff");
    port.Transmit("two");
    pollfd p{sv[1], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing written before the flush";
    port.FlushOutput();
    const std::string wire = telnet ? "one \xff\xfftwo" : "one \xfftwo";
    char buf[64];
    EXPECT_EQ(read(sv[1], buf, sizeof buf), ssize_t(wire.size())) << "one write";
    EXPECT_EQ(std::string(buf, wire.size()), wire);
    port.Transmit("dropped");
    port.PurgeOutput();
    port.FlushOutput();
    EXPECT_EQ(poll(&p, 1, 0), 0);
    port.Deinit();
    close(sv[1]);
  }
}

TEST(FdPort, TransmitReturnsOnlyWhenTheLineTookEverything) {
  auto [door, caller] = LoopbackTcpPair();
  StreamPort port(door, door, StreamOptions{});
  ASSERT_TRUE(port.Init());
  const std::string block(4 * 1024 * 1024, 'y');
  std::string got;
  std::thread reader([&, fd = caller] { got = ReadBytes(fd, block.size(), 10000); });
  port.Transmit(block);
  port.FlushOutput();
  reader.join();
  EXPECT_EQ(got.size(), block.size());
  close(caller);
}

// A caller who stops reading: the write gives up once the line has taken
// nothing for the stall limit (the caller counts as gone), or at once when
// termination comes while it waits (the line itself is still there).
TEST(FdPort, StalledWriteEndsAfterTheLimitOrOnTermination) {
  enum Kind { kUnix, kTcp, kPipes };
  struct Case { const char* name; Kind kind; bool terminate; };
  const Case cases[] = {
      {"unix, limit", kUnix, false}, {"tcp, limit", kTcp, false}, {"pipes, limit", kPipes, false},
      {"unix, SIGTERM", kUnix, true}, {"tcp, SIGTERM", kTcp, true}, {"pipes, SIGTERM", kPipes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int in = -1, out = -1, far = -1, far_in = -1;
    if (c.kind == kUnix) {
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
      in = out = sv[0];
      far = sv[1];
    } else if (c.kind == kTcp) {
      std::tie(in, far) = LoopbackTcpPair(4096);
      out = in;
      const int small = 16384;
      setsockopt(in, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    } else {
      int to_door[2], from_door[2];
      ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
      ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
      in = to_door[0];
      far_in = to_door[1];
      out = from_door[1];
      far = from_door[0];
    }
    fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
    std::optional<PollWaiter> waiter;
    if (c.terminate) waiter.emplace();
    {
      StreamPort port(in, out, StreamOptions{});
      ASSERT_TRUE(port.Init());
      port.SetStallLimit(c.terminate ? 60000 : 200);
      const StalledWrite w = WriteToNonReader(port, far, c.terminate);
      if (c.terminate) {
        EXPECT_LT(w.ms, 1000);
        EXPECT_TRUE(w.carrier);
        // Winding down, later writes do not wait either.
        const int64_t start = LineNowMs();
        port.Transmit(std::string(1 << 20, 'q'));
        port.FlushOutput();
        EXPECT_LT(LineNowMs() - start, 1000);
      } else {
        EXPECT_GE(w.ms, 200);
        EXPECT_LT(w.ms, 3000);
        EXPECT_FALSE(w.carrier) << "a line that takes nothing is a lost carrier";
      }
    }
    close(far);
    if (far_in >= 0) close(far_in);
  }
}

// The operator's keyboard as a pipe: a byte written there is a key.
struct PipeKeyboard : Keyboard {
  PipeKeyboard() { pipe2(fds, O_CLOEXEC | O_NONBLOCK); }
  ~PipeKeyboard() override {
    close(fds[0]);
    close(fds[1]);
  }
  bool KeyPressed() override {
    ++looks;
    char c;
    while (read(fds[0], &c, 1) == 1) keys += c;
    return !keys.empty();
  }
  uint8_t ReadKey() override {
    const uint8_t k = uint8_t(keys.front());
    keys.erase(0, 1);
    return k;
  }
  int Fd() const override { return fds[0]; }
  bool Buffered() override { return !keys.empty(); }
  void Press() { (void)!write(fds[1], "k", 1); }
  int fds[2] = {-1, -1};
  std::string keys;
  int looks = 0;
};

// A write to a caller who does not read gives way to a key of the
// operator's, keeping the rest; later texts queue without a write while the
// line stays full; the waits send the rest, in order, once the caller reads
// again; and the stall limit still counts from the first byte refused.
TEST(FdPort, AStalledWriteGivesWayToTheOperator) {
  SocketPair sp;
  StreamPort port(sp.fd[0], sp.fd[0], StreamOptions{});
  ASSERT_TRUE(port.Init());
  sp.fd[0] = -1;  // the port's now
  PipeKeyboard keyboard;
  port.SetOperatorKeyboard(&keyboard);
  port.SetStallLimit(5000);
  std::string all;
  for (int i = 0; all.size() < 300000; ++i) all += "line " + std::to_string(i) + "\r\n";
  const std::string more = "and then some\r\n";

  keyboard.Press();
  const int64_t start = LineNowMs();
  port.Transmit(all);
  port.FlushOutput();
  EXPECT_LT(LineNowMs() - start, 1000);
  EXPECT_EQ(keyboard.keys, "k");
  EXPECT_EQ(port.PendingOutputFd(), port.Fd());
  EXPECT_GT(port.StallLeftMs(), 0);
  EXPECT_LE(port.StallLeftMs(), 5000);
  port.Transmit(more);  // queued behind the rest, no wait
  EXPECT_TRUE(port.Carrier());

  std::string got;
  std::thread reader([&, fd = sp.fd[1]] { got = ReadBytes(fd, all.size() + more.size(), 10000); });
  while (port.PendingOutputFd() >= 0) {
    pollfd p{port.PendingOutputFd(), POLLOUT, 0};
    poll(&p, 1, 1000);
    port.SendPending();
  }
  reader.join();
  EXPECT_EQ(got, all + more);
  EXPECT_EQ(port.StallLeftMs(), -1);

  // Stalled again, and nothing read: the limit ends the line without a
  // write waiting for it.
  port.SetStallLimit(100);
  keyboard.Press();
  port.Transmit(all);
  port.FlushOutput();
  EXPECT_TRUE(LosesCarrier(port, 500));
  EXPECT_EQ(port.PendingOutputFd(), -1);
}

TEST(ConnectPort, ReachesTheBbsPortAndCarriesRawBytes) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const uint16_t port_no = ntohs(addr.sin_port);

  ConnectPort port("127.0.0.1", port_no);
  ASSERT_TRUE(port.Init());
  int bbs = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(bbs, 0);
  port.Transmit("\xff" "ok");
  port.FlushOutput();
  EXPECT_EQ(ReadBytes(bbs, 3), "\xff" "ok");
  WriteBytes(bbs, "\xff\xfd\x01");
  EXPECT_EQ(ReceiveBytes(port, 3), "\xff\xfd\x01");
  close(bbs);
  EXPECT_TRUE(LosesCarrier(port));

  // Nobody listens any more: no line.
  close(listener);
  ConnectPort refused("127.0.0.1", port_no);
  EXPECT_FALSE(refused.Init());
}

}  // namespace
}  // namespace parlance

namespace parlance {
namespace {

// A keyboard behind a pipe: the wait polls its descriptor; what is written
// to the pipe stays there (the wait reads nothing).
struct PipeKeys : Keyboard {
  PipeKeys() { pipe2(fd, O_CLOEXEC); }
  ~PipeKeys() override {
    close(fd[0]);
    close(fd[1]);
  }
  bool KeyPressed() override { return false; }
  uint8_t ReadKey() override { return 0; }
  int Fd() const override { return fd[0]; }
  bool Buffered() override { return false; }
  int fd[2] = {-1, -1};
};

// A stream line over a socketpair, the far end kept by the test.
struct WaitedLine {
  WaitedLine() {
    port.Init();
    sp.fd[0] = -1;  // the port owns it now
  }
  void HangUp() {
    close(sp.fd[1]);
    sp.fd[1] = -1;
  }
  SocketPair sp;
  StreamPort port{sp.fd[0], sp.fd[0], StreamOptions{}};
};

// The wait tells which side woke it, and the line answers Carrier() from
// the wait's poll until it next writes: a hang-up still shows at that
// write and at the next wait.
TEST(PollWaiterWoken, SaysWhichSideWokeAndServesTheCarrierUntilAWrite) {
  struct Case { const char* name; bool key; bool byte; bool keys_woken, line_woken; };
  for (const Case c : {Case{"a caller byte", false, true, false, true}, Case{"a key", true, false, true, false},
                       Case{"both", true, true, true, true}, Case{"a timeout", false, false, false, false}}) {
    SCOPED_TRACE(c.name);
    PollWaiter waiter;
    PipeKeys keys;
    WaitedLine l;
    if (c.key) WriteBytes(keys.fd[1], "k");
    if (c.byte) WriteBytes(l.sp.fd[1], "b");
    waiter.Wait(WaitFor::kBoth, keys, l.port, 20);
    const Woken w = waiter.LastWoken();
    EXPECT_EQ(w.keys, c.keys_woken);
    EXPECT_EQ(w.line, c.line_woken);
    EXPECT_TRUE(l.port.Carrier());
  }
  PollWaiter waiter;
  PipeKeys keys;
  {
    WaitedLine l;
    waiter.Wait(WaitFor::kBoth, keys, l.port, 0);
    l.HangUp();
    l.port.Transmit("x");
    l.port.FlushOutput();
    EXPECT_FALSE(l.port.Carrier()) << "the write after the caller left";
  }
  {
    WaitedLine l;
    waiter.Wait(WaitFor::kBoth, keys, l.port, 0);
    l.HangUp();
    waiter.Wait(WaitFor::kBoth, keys, l.port, 1000);
    EXPECT_TRUE(waiter.LastWoken().line);
    EXPECT_FALSE(l.port.Carrier()) << "the next wait saw the hang-up";
  }
}

}  // namespace
}  // namespace parlance
