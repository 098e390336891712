// PARLANCE_COM<n> picks the line for port number n-1.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>

#include "platform/port_factory.h"
#include "tests/platform/line_test_util.h"

namespace parlance {
namespace {

using namespace parlance::testing;

// Holds an environment variable for one scope. The destructor unsets it rather than putting an
// earlier value back, so later code finds it unset. Only the pointer to the name is kept, so the
// name must outlive the object; the string literals used here do.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~EnvVar() { unsetenv(name_); }
 private:
  const char* name_;
};

// Both variables lead to one socket pair, so whatever either line writes is read back at sv[1] and
// the wire forms can be compared.
TEST(EnvPortFactory, VariableOfPortNumberPlusOne) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  EnvVar raw("PARLANCE_COM8", "fd:" + std::to_string(sv[0]));
  // A second descriptor for the same socket lets each line have its own. The ports are initialised
  // here and take theirs over, which is why the test closes only sv[1].
  int telnet_fd = dup(sv[0]);
  EnvVar telnet("PARLANCE_COM9", "telnet-fd:" + std::to_string(telnet_fd));
  EnvVar bad("PARLANCE_COM10", "ttyS0");
  // The list stands for the descriptors the door was started with; one left out would be refused.
  auto factory = MakeEnvPortFactory(nullptr, {sv[0], telnet_fd});

  struct Case { uint16_t port_number; std::string wire; };
  // Port number 7 reads PARLANCE_COM8, a raw line that sends 0xFF once. Port number 8 reads
  // PARLANCE_COM9, where telnet doubles it.
  for (const auto& c : {Case{7, "\xff"}, Case{8, "\xff\xff"}}) {
    auto port = factory->Open(c.port_number);
    ASSERT_NE(port, nullptr) << c.port_number;
    ASSERT_TRUE(port->Init()) << c.port_number;
    port->Transmit("\xff");
    // Transmit only queues, so without the flush the read below would run into its deadline.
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

// A line a drop file hands over must be a descriptor the door was started
// with, of the kind the file says; anything else is named, never opened.
TEST(EnvPortFactory, HandedOverLineMustBeAnInheritedDescriptorOfItsKind) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  // Left unbound and unconnected: what the case needs is a real socket without a peer.
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The same device as `file`, but absent from the list given to the factory below.
  const int own = open("/dev/null", O_RDONLY | O_CLOEXEC);  // not inherited
  const int closed = 1000;
  auto factory = MakeEnvPortFactory(nullptr, {slave, listener, file, sv[0]});
  auto socket_line = [](int fd) { return "socket:" + std::to_string(fd); };
  auto terminal_line = [](int fd) { return "terminal:" + std::to_string(fd); };
  struct Case { std::string line, problem; };
  // An empty problem means a line is expected. The slave passes as a terminal and fails as a
  // socket, so the prefix decides which kind is demanded.
  const std::vector<Case> cases = {
      {socket_line(sv[0]), ""},
      {terminal_line(slave), ""},
      {socket_line(own), "handle " + std::to_string(own) + ", which is not an open socket"},
      {socket_line(closed), "handle 1000, which is not an open socket"},
      {socket_line(file), "handle " + std::to_string(file) + ", which is not an open socket"},
      {socket_line(listener), "handle " + std::to_string(listener) + ", which is not a connected socket"},
      {socket_line(slave), "handle " + std::to_string(slave) + ", which is not an open socket"},
      {terminal_line(sv[0]), "handle " + std::to_string(sv[0]) + ", which is not an open terminal"},
      {terminal_line(own), "handle " + std::to_string(own) + ", which is not an open terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto port = factory->OpenNamed(3, c.line);
    EXPECT_EQ(factory->NamedLineProblem(), c.problem);
    EXPECT_EQ(port != nullptr, c.problem.empty());
    // The port is not initialised: the descriptors stay the test's.
  }
  for (int fd : {sv[0], sv[1], listener, file, master, slave, own}) close(fd);
}

// fd:N and telnet-fd:N take the same care: a terminal or a connected
// socket the door was started with, else the reason and no line.
TEST(EnvPortFactory, DescriptorLineMustBeAnInheritedTerminalOrConnectedSocket) {
  int sv[2], pipe_fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A regular file, because the expected reason names the kind it found.
  const int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int own = open("/dev/null", O_RDONLY | O_CLOEXEC);  // not inherited
  // The pipe is listed so that its kind is what gets it refused, while `own` is left out and fails
  // for not being inherited.
  auto factory = MakeEnvPortFactory(nullptr, {slave, listener, file, sv[0], pipe_fds[0]});
  auto n = [](int fd) { return std::to_string(fd); };
  struct Case { std::string setting, problem; };
  const std::vector<Case> cases = {
      {"fd:" + n(sv[0]), ""},
      {"telnet-fd:" + n(sv[0]), ""},
      {"fd:" + n(slave), ""},
      {"fd:" + n(own), "descriptor " + n(own) + " was not open when the door started"},
      {"telnet-fd:1000", "descriptor 1000 was not open when the door started"},
      {"fd:" + n(file), "descriptor " + n(file) + " is a file, not a terminal or socket"},
      {"fd:" + n(pipe_fds[0]), "descriptor " + n(pipe_fds[0]) + " is a pipe, not a terminal or socket"},
      {"telnet-fd:" + n(listener), "descriptor " + n(listener) + " is a socket nobody is connected to"},
      {"ttyS0", "not a device path, fd:N, telnet-fd:N, connect:HOST:PORT, listen:HOST:PORT or stdio"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // Set after the factory was made, so the setting has to be looked up at each call. It is unset
    // again at the end of each pass.
    EnvVar line("PARLANCE_COM4", c.setting);
    // Without Init the port leaves its descriptor open, so sv[0] can serve more than one case.
    auto port = factory->Open(3);
    EXPECT_EQ(factory->OpenProblem(), c.problem);
    EXPECT_EQ(port != nullptr, c.problem.empty());
    EXPECT_EQ(factory->LineShown(3, ""), "PARLANCE_COM4=" + c.setting);
  }
  // No variable is set by now, so port number 3 falls back to the system's own serial device.
  EXPECT_EQ(factory->LineShown(3, ""), "/dev/ttyS3 (PARLANCE_COM4 is not set)");
  EXPECT_EQ(factory->LineShown(3, "socket:7"), "the drop file's socket:7");
  {
    // The value has 84 characters: ESC, three more and 80 x's. The text shown has ESC as a
    // question mark and stops after 60 (1 + 3 + 56), followed by dots, so a setting cannot send
    // control codes to the screen.
    EnvVar odd("PARLANCE_COM4", "\x1b[2J" + std::string(80, 'x'));
    EXPECT_EQ(factory->LineShown(3, ""), "PARLANCE_COM4=?[2J" + std::string(56, 'x') + "...");
  }
  for (int fd : {sv[0], sv[1], pipe_fds[0], pipe_fds[1], listener, file, master, slave, own}) close(fd);
}

}  // namespace
}  // namespace parlance
