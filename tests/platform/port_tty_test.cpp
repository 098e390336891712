// Terminal lines against pseudo-terminals: raw bytes both ways, the settings
// while the door runs and as found afterwards, speed, and the caller
// closing the other side. (A pty hands output to the other side at once, so
// a purge has nothing there that a test could see go.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>

#include <fstream>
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

// When a full line is written again: once it can take a useful amount at
// the pace it has drained, unless that pace is unknown or too slow.
TEST(RoomWait, ByThePaceTheLineDrains) {
  const struct {
    std::size_t taken;
    int64_t elapsed_us;
    int ms;
  } cases[] = {
      {0, 5000, 0},                      // nothing taken yet: no pace known
      {4096, 0, 0},                      // no time passed to measure
      {4096, 1000, 2},                   // 4 KB a millisecond: 8 KB in 2 ms
      {kUsefulRoom, 1500, 2},            // rounded up, never woken early
      {1 << 20, 1000, 1},                // a brisk reader: the shortest wait
      {4096, 4000, 0},                   // 8 ms for the room: the line paces itself
      {kUsefulRoom, kRoomWaitMaxMs * 1000, kRoomWaitMaxMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.taken) + " B in " + std::to_string(c.elapsed_us) + " us");
    EXPECT_EQ(RoomWaitMs(c.taken, c.elapsed_us), c.ms);
  }
}

// Voluntary context switches of the calling thread: each one a wait that
// blocked.
long Waits() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

// Write calls the calling thread made so far (its own I/O count in /proc).
long WriteCalls() {
  std::ifstream io("/proc/thread-self/io");
  std::string name;
  long value = 0;
  while (io >> name >> value)
    if (name == "syscw:") return value;
  return -1;
}

// A caller who reads a little at a time, 4 KB a millisecond, on a thread
// of its own; join() before looking at what it got.
struct PacedReader {
  static constexpr std::size_t kRead = 4096;
  PacedReader(int master, std::size_t want) {
    thread = std::thread([this, master, want] {
      const int64_t deadline = LineNowMs() + 60000;
      while (got.size() < want && LineNowMs() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char buf[kRead];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, std::size_t(n));
        ++reads;
        poll(nullptr, 0, 1);  // the reader's pace, not a wait for the door
      }
    });
  }
  void join() { thread.join(); }
  std::string got;
  int reads = 0;
  std::thread thread;
};

std::string LongOutput() {
  std::string text;
  for (int i = 0; i < (1 << 20); ++i) text.push_back(char('a' + i % 26 + (i / 26) % 3));
  return text;
}

// A caller who reads a little at a time, briskly: a long output is written
// in pieces of several reads' worth, not woken for each bit of room the
// reader frees, and every byte arrives in order. A write the pty took only
// in part found it full: the writer waits then, without a second write to
// be told so (each write to a pty wakes its flush).
TEST_F(PtyLine, BriskSmallReadsDoNotWakeTheWriterForEach) {
  TtyPort port(path_);
  ASSERT_TRUE(port.Init());
  const std::string text = LongOutput();
  PacedReader reader(master_, text.size());
  const long before = Waits();
  const long writes_before = WriteCalls();
  ASSERT_GE(writes_before, 0) << "no I/O counts in /proc";
  int runs = 0;
  for (std::size_t at = 0; at < text.size(); at += 4096, ++runs) {
    port.Transmit(std::string_view(text).substr(at, 4096));
    port.FlushOutput();
  }
  const long waits = Waits() - before;
  const long writes = WriteCalls() - writes_before;
  reader.join();
  EXPECT_EQ(reader.got, text);
  // Woken at each read's room, the writer would wait about once a read.
  EXPECT_LT(waits, reader.reads * 3 / 4) << waits << " waits for " << reader.reads << " reads";
  // One write a run, and one after each wait (a wait that found room at
  // once is no context switch: some slack for those). Writing again after
  // a short write would take about one more a wait.
  EXPECT_LE(writes, runs + waits * 5 / 4 + 8) << writes << " writes, " << runs << " runs, " << waits << " waits";
}

// Long output in short runs to that caller: once the line is behind, the
// runs gather and go in long writes, so the door is held up by the line
// only now and then rather than at nearly every run; nothing is lost or
// reordered, and a flush sends what is left.
TEST_F(PtyLine, RunsGatherWhileASlowLineIsBehind) {
  TtyPort port(path_);
  ASSERT_TRUE(port.Init());
  const std::string text = LongOutput();
  PacedReader reader(master_, text.size());
  constexpr std::size_t kRun = 4096;
  int held_up = 0;  // runs during which the writer waited for the line
  for (std::size_t at = 0; at < text.size(); at += kRun) {
    const long before = Waits();
    port.Transmit(std::string_view(text).substr(at, kRun));
    port.FlushRun();
    if (Waits() != before) ++held_up;
  }
  port.FlushOutput();
  reader.join();
  EXPECT_EQ(reader.got, text);
  // A pty holds about 12-20 KB: written at each run, about one run in
  // three would wait for it.
  EXPECT_LE(held_up, int(text.size() / kRunAheadBytes) + 8) << held_up << " of " << text.size() / kRun << " runs";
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
