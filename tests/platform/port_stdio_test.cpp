// stdio: the caller on a pair of pipes or on one terminal, with the
// operator's console told to move, and the caller's end leaving.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>

#include <string>

#include "posix/poll_waiter.h"
#include "line/port_stdio.h"
#include "tests/platform/line_test_util.h"

namespace parlance {
namespace {

using namespace std::string_literals;
using namespace parlance::testing;

TEST(StdioPort, PipesBothWaysAndTheConsoleMoves) {
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
  int moved = 0;
  StdioPort port([&] { ++moved; }, to_door[0], from_door[1]);
  ASSERT_TRUE(port.Init());
  EXPECT_EQ(moved, 1);
  // The door works on its own copies, closed on exec.
  EXPECT_NE(port.Fd(), to_door[0]);
  EXPECT_TRUE(fcntl(port.Fd(), F_GETFD) & FD_CLOEXEC);
  close(to_door[0]);
  close(from_door[1]);

  WriteBytes(to_door[1], "\xff\r\0x"s);
  EXPECT_EQ(ReceiveBytes(port, 4), "\xff\r\0x"s);
  port.Transmit("\xff" "ok\r\n");
  port.FlushOutput();
  EXPECT_EQ(ReadBytes(from_door[0], 5), "\xff" "ok\r\n");

  close(to_door[1]);
  EXPECT_TRUE(LosesCarrier(port));
  close(from_door[0]);
  port.Transmit("nobody reads this");  // a closed pipe must not kill the door
  port.FlushOutput();
}

// The door's waiter catches SIGPIPE: a write to a pipe nobody reads any
// more then fails like any lost line, with no signal mask changed per write.
TEST(StdioPort, OutputPipeClosedIsCarrierLost) {
  PollWaiter waiter;
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
  StdioPort port(nullptr, to_door[0], from_door[1]);
  ASSERT_TRUE(port.Init());
  close(from_door[0]);
  port.Transmit("nobody reads this");
  port.FlushOutput();  // raises SIGPIPE, which must not end the process
  EXPECT_FALSE(port.Carrier());
  EXPECT_FALSE(waiter.TerminationRequested());
  for (int fd : {to_door[0], to_door[1], from_door[1]}) close(fd);
}

TEST(StdioPort, OneTerminalIsRawWhileRunningAndRestoredAfter) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  tcgetattr(slave, &before);
  {
    StdioPort port(nullptr, slave, slave);
    ASSERT_TRUE(port.Init());
    WriteBytes(master, "\x03\r");
    EXPECT_EQ(ReceiveBytes(port, 2), "\x03\r");
    port.Transmit("\n");
    port.FlushOutput();
    EXPECT_EQ(ReadBytes(master, 1), "\n");
    port.Deinit();
  }
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(master);
  close(slave);
}

// `door <tty >tty`: two opens of one terminal, standard input read-only.
TEST(StdioPort, TerminalOpenedTwiceWritesToStandardOutput) {
  int master, slave;
  char name[64];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  const int in = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  const int out = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  {
    StdioPort port(nullptr, in, out);
    ASSERT_TRUE(port.Init());
    port.Transmit("reaches the caller\r\n");
    port.FlushOutput();
    EXPECT_EQ(ReadBytes(master, 20), "reaches the caller\r\n");
    WriteBytes(master, "k");
    EXPECT_EQ(ReceiveBytes(port, 1), "k");
    EXPECT_TRUE(port.Carrier());
    port.Deinit();
  }
  for (int fd : {in, out, slave, master}) close(fd);
}

TEST(StdioPort, ClosedStandardInputIsNoLine) {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(fd);
  int moved = 0;
  StdioPort port([&] { ++moved; }, fd, fd);
  EXPECT_FALSE(port.Init());
  EXPECT_EQ(moved, 0);
  EXPECT_FALSE(port.Carrier());
}

}  // namespace
}  // namespace parlance
