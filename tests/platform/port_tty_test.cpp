// Terminal lines against pseudo-terminals: raw bytes both ways, the settings
// while the door runs and as found afterwards, speed, and the caller
// closing the other side. (A pty hands output to the other side at once, so
// a purge has nothing there that a test could see go.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>

#include <optional>
#include <string>
#include <thread>

#include "posix/poll_waiter.h"
#include "line/port_tty.h"
#include "tests/platform/line_test_util.h"

namespace parlance {
namespace {

using namespace std::string_literals;
using namespace parlance::testing;

class PtyLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    path_ = name;
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  termios Now() {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
  termios original_{};
};

TEST_F(PtyLine, RawBytesBothWays) {
  TtyPort port(path_);
  ASSERT_TRUE(port.Init());
  // No line editing, signals, flow control or CR/LF translation.
  const std::string in = "\x03\x1a\x11\x13\r\n\x7f\xff\x04"s;
  WriteBytes(master_, in);
  EXPECT_EQ(ReceiveBytes(port, in.size()), in);
  const std::string out = "a\nb\r\xff\t\x1b[2J"s;
  port.Transmit(out);
  port.FlushOutput();
  EXPECT_EQ(ReadBytes(master_, out.size()), out);
  EXPECT_TRUE(fcntl(port.Fd(), F_GETFD) & FD_CLOEXEC);
}

TEST_F(PtyLine, SettingsWhileRunningAndRestoredAfter) {
  termios hupcl = original_;
  hupcl.c_cflag |= HUPCL;
  hupcl.c_cflag &= ~CLOCAL;
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &hupcl), 0);
  {
    TtyPort port(path_);
    ASSERT_TRUE(port.Init());
    termios t = Now();
    EXPECT_FALSE(t.c_cflag & HUPCL);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    port.SetBaud(2400);
    EXPECT_EQ(cfgetospeed(&(t = Now())), speed_t(B2400));
    port.SetBaud(38400);
    EXPECT_EQ(cfgetospeed(&(t = Now())), speed_t(B38400));
    port.SetBaud(57600);
    EXPECT_EQ(cfgetospeed(&(t = Now())), speed_t(B57600));
    port.SetBaud(14400);  // no such line speed: the line keeps what it had
    EXPECT_EQ(cfgetospeed(&(t = Now())), speed_t(B57600));
    port.Deinit();
    termios back = Now();
    EXPECT_EQ(back.c_cflag, hupcl.c_cflag);
    EXPECT_EQ(back.c_lflag, hupcl.c_lflag);
    EXPECT_EQ(back.c_iflag, hupcl.c_iflag);
    EXPECT_EQ(back.c_oflag, hupcl.c_oflag);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &original_), 0);
  }
  {
    // Letting go without Deinit (the run ended some other way) restores too.
    TtyPort port(path_);
    ASSERT_TRUE(port.Init());
  }
  EXPECT_EQ(Now().c_lflag, original_.c_lflag);
}

TEST_F(PtyLine, NoModemLinesSoCarrierIsTheOtherSideStillOpen) {
  TtyPort port(path_);
  ASSERT_TRUE(port.Init());
  EXPECT_FALSE(port.NeedsCarrierPolling());  // the hang-up shows on Fd()
  EXPECT_TRUE(port.Carrier());
  port.SetDtr(true);  // nothing to raise on a pty
  EXPECT_TRUE(port.Carrier());
  close(master_);
  master_ = -1;
  EXPECT_TRUE(LosesCarrier(port));
  port.Transmit("into the void");
  port.FlushOutput();
  EXPECT_FALSE(port.CharReady());
}

// Without DTR, a hang-up lets go of the pty: its settings as found come
// back, the descriptor is closed and the line counts as gone.
TEST_F(PtyLine, HangUpLetsGoOfAPty) {
  TtyPort port(path_);
  ASSERT_TRUE(port.Init());
  port.Transmit("<Click>");
  port.FlushOutput();
  port.SetDtr(false);
  EXPECT_EQ(ReadBytes(master_, 7), "<Click>");
  EXPECT_FALSE(port.Carrier());
  EXPECT_EQ(port.Fd(), -1);
  EXPECT_EQ(Now().c_lflag, original_.c_lflag);
  port.SetDtr(true);  // the end of the hang-up brings nothing back
  EXPECT_FALSE(port.Carrier());
  port.Transmit("after the hang-up");
  EXPECT_FALSE(port.CharReady());
}

TEST_F(PtyLine, TransmitWaitsForRoomAndLosesNothing) {
  TtyPort port(path_);
  ASSERT_TRUE(port.Init());
  std::string block;
  for (int i = 0; i < 200000; ++i) block.push_back(char('a' + i % 26));
  std::string got;
  std::thread reader([&] { got = ReadBytes(master_, block.size(), 10000); });
  port.Transmit(block);
  port.FlushOutput();
  reader.join();
  EXPECT_EQ(got, block);
}

// A caller who stops reading the pty: the write gives up after the stall
// limit (the caller counts as gone), or at once on termination.
TEST_F(PtyLine, StalledWriteEndsAfterTheLimitOrOnTermination) {
  for (bool terminate : {false, true}) {
    SCOPED_TRACE(terminate ? "SIGTERM" : "limit");
    std::optional<PollWaiter> waiter;
    if (terminate) waiter.emplace();
    TtyPort port(path_);
    ASSERT_TRUE(port.Init());
    port.SetStallLimit(terminate ? 60000 : 200);
    const StalledWrite w = WriteToNonReader(port, master_, terminate);
    if (terminate) {
      EXPECT_LT(w.ms, 1000);
      EXPECT_TRUE(w.carrier);
    } else {
      EXPECT_GE(w.ms, 200);
      EXPECT_LT(w.ms, 3000);
      EXPECT_FALSE(w.carrier) << "a line that takes nothing is a lost carrier";
    }
    port.Deinit();
    tcflush(master_, TCIOFLUSH);
    while (!ReadWhatComes(master_, 10).empty()) {
    }
  }
}

TEST(TtyPort, DeviceThatCannotBeUsedIsNoLine) {
  for (const char* path : {"/dev/ttyS-parlance-none", "/dev/null", "/"}) {
    TtyPort port(path);
    EXPECT_FALSE(port.Init()) << path;
    EXPECT_FALSE(port.Carrier()) << path;
    EXPECT_EQ(port.Fd(), -1) << path;
  }
}

}  // namespace
}  // namespace parlance
