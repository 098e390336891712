// PARLANCE_COM<n> picks the line for port number n-1.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>

#include "platform/port_factory.h"
#include "tests/platform/line_test_util.h"

namespace parlance {
namespace {

using namespace parlance::testing;

class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() { unsetenv(name_); }
 private:
  const char* name_;
};

TEST(EnvPortFactory, VariableOfPortNumberPlusOne) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  EnvVar raw("PARLANCE_COM8", "fd:" + std::to_string(sv[0]));
  int telnet_fd = dup(sv[0]);
  EnvVar telnet("PARLANCE_COM9", "telnet-fd:" + std::to_string(telnet_fd));
  EnvVar bad("PARLANCE_COM10", "ttyS0");
  auto factory = MakeEnvPortFactory(nullptr);

  struct Case { uint16_t port_number; std::string wire; };
  for (const auto& c : {Case{7, "\xff"}, Case{8, "\xff\xff"}}) {
    auto port = factory->Open(c.port_number);
    ASSERT_NE(port, nullptr) << c.port_number;
    ASSERT_TRUE(port->Init()) << c.port_number;
    port->Transmit("\xff");
    port->FlushOutput();
    EXPECT_EQ(ReadBytes(sv[1], c.wire.size()), c.wire) << c.port_number;
  }
  EXPECT_EQ(factory->Open(9), nullptr);
  close(sv[1]);
}

TEST(EnvPortFactory, StdioTellsTheConsoleToMove) {
  EnvVar stdio("PARLANCE_COM11", "stdio");
  int moved = 0;
  auto factory = MakeEnvPortFactory([&] { ++moved; });
  auto port = factory->Open(10);
  ASSERT_NE(port, nullptr);
  // Init would take over the test's own standard input; opening alone must
  // not tell the console anything yet.
  EXPECT_EQ(moved, 0);
}

}  // namespace
}  // namespace parlance
