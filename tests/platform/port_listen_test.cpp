// listen: as a telnet client sees it: the character-mode requests, refusals
// of other options, 0xFF doubled, one caller only, and a client that leaves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

#include "line/port_listen.h"
#include "tests/platform/line_test_util.h"

namespace parlance {
namespace {

using namespace std::string_literals;
using namespace parlance::testing;

constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb';

const std::string kCharacterMode =
    "\xff\xfb\x01"  // WILL ECHO
    "\xff\xfb\x03"  // WILL SGA
    "\xff\xfd\x03"  // DO SGA
    "\xff\xfb\x00"  // WILL BINARY
    "\xff\xfd\x00"s;  // DO BINARY

int Connect(int family, const char* addr, uint16_t port) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage ss{};
  socklen_t len;
  if (family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    inet_pton(AF_INET, addr, &a->sin_addr);
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    inet_pton(AF_INET6, addr, &a->sin6_addr);
    len = sizeof *a;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&ss), len) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(ListenPort, TelnetConversationAsTheClientSeesIt) {
  ListenPort port("127.0.0.1", 0);
  ASSERT_TRUE(port.Bind());
  int client = Connect(AF_INET, "127.0.0.1", port.BoundPort());
  ASSERT_GE(client, 0);
  ASSERT_TRUE(port.Init());
  EXPECT_EQ(ReadBytes(client, kCharacterMode.size()), kCharacterMode);

  // A typical client: agrees, offers window size and terminal type, and
  // sends a line ended by CR LF.
  WriteBytes(client, "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfb\x1f\xff\xfd\x18hi\xff\xff\r\n"s);
  EXPECT_EQ(ReceiveBytes(port, 4), "hi\xff\r");
  EXPECT_EQ(ReadBytes(client, 6), ""s + IAC + DONT + '\x1f' + IAC + WONT + '\x18');
  EXPECT_EQ(ReadWhatComes(client), "");

  port.Transmit("\xff" "Parlance\r\n");
  port.FlushOutput();
  EXPECT_EQ(ReadBytes(client, 12), "\xff\xff" "Parlance\r\n");

  // A second caller finds nobody listening.
  EXPECT_LT(Connect(AF_INET, "127.0.0.1", port.BoundPort()), 0);

  close(client);
  EXPECT_TRUE(LosesCarrier(port));
}

TEST(ListenPort, Ipv6Loopback) {
  ListenPort port("::1", 0);
  if (!port.Bind()) GTEST_SKIP() << "no IPv6 loopback here";
  int client = Connect(AF_INET6, "::1", port.BoundPort());
  ASSERT_GE(client, 0);
  ASSERT_TRUE(port.Init());
  EXPECT_EQ(ReadBytes(client, kCharacterMode.size()), kCharacterMode);
  close(client);
}

TEST(ListenPort, AddressThatCannotBeBoundIsNoLine) {
  ListenPort first("127.0.0.1", 0);
  ASSERT_TRUE(first.Bind());
  ListenPort taken("127.0.0.1", first.BoundPort());
  EXPECT_FALSE(taken.Init());
  ListenPort foreign("192.0.2.1", 2323);  // not an address of this machine
  EXPECT_FALSE(foreign.Init());
}

TEST(ListenPort, SignalEndsTheWaitForACaller) {
  struct sigaction sa{}, old{};
  sa.sa_handler = [](int) {};
  sigaction(SIGUSR1, &sa, &old);
  ListenPort port("127.0.0.1", 0);
  ASSERT_TRUE(port.Bind());
  const uint16_t port_no = port.BoundPort();
  // Signals keep coming until the wait ends; should it not, a caller
  // arrives at the deadline so the test fails instead of hanging.
  std::atomic<bool> done{false};
  const pthread_t waiting = pthread_self();
  std::thread signaller([&] {
    const int64_t deadline = LineNowMs() + kWaitMs;
    while (!done && LineNowMs() < deadline) {
      pthread_kill(waiting, SIGUSR1);
      poll(nullptr, 0, 20);
    }
    if (!done) close(Connect(AF_INET, "127.0.0.1", port_no));
  });
  EXPECT_FALSE(port.Init());
  done = true;
  signaller.join();
  sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
}  // namespace parlance
