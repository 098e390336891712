// Signals around the operator's terminal: termination wakes the waiter once,
// Ctrl-C's signal is dropped, and a crash hands the tty back before dying.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/poll_waiter.h"
#include "platform/posix_clock.h"
#include "platform/terminal_restore.h"
#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

class PipeKeyboard : public Keyboard {
 public:
  explicit PipeKeyboard(int fd) : fd_(fd) {}
  bool KeyPressed() override { return false; }
  uint8_t ReadKey() override { return 0; }
  int Fd() const override { return fd_; }

 private:
  int fd_;
};

int64_t WaitMs(PollWaiter& waiter, Keyboard& keys, int timeout_ms) {
  PosixClock clock;
  NullPort port;
  const int64_t start = clock.MonotonicMs();
  waiter.Wait(keys, port, timeout_ms);
  return clock.MonotonicMs() - start;
}

TEST(PollWaiterSignals, TerminationWakesOneWaitAndLaterWaitsBlockAgain) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  PipeKeyboard keys(fds[0]);
  PollWaiter waiter;
  EXPECT_GE(WaitMs(waiter, keys, 40), 35);  // nothing ready: the timeout
  EXPECT_FALSE(waiter.TerminationRequested());

  raise(SIGINT);  // Ctrl-C's signal, if one ever comes, is dropped
  raise(SIGTERM);
  EXPECT_TRUE(waiter.TerminationRequested());
  EXPECT_LT(WaitMs(waiter, keys, -1), 1000);  // the pending wake-up
  EXPECT_GE(WaitMs(waiter, keys, 40), 35);    // and no spinning afterwards

  ASSERT_EQ(write(fds[1], "k", 1), 1);
  EXPECT_LT(WaitMs(waiter, keys, 5000), 1000);  // a key wakes it
  close(fds[0]);
  close(fds[1]);
}

TEST(PollWaiterSignals, WaitsWithoutPollingWhenInputIsAlreadyBuffered) {
  testing::FakeKeyboard keys;
  keys.Type("x");
  PollWaiter waiter;
  EXPECT_LT(WaitMs(waiter, keys, 5000), 1000);
}

TEST(PollWaiterSignals, ACrashRestoresTheTtyModesThenDiesOfTheSignal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios saved{};
  ASSERT_EQ(tcgetattr(slave, &saved), 0);

  const pid_t child = fork();
  if (child == 0) {
    PollWaiter waiter;
    ArmTerminalRestore(slave, saved, "\033[0m");
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    raise(SIGABRT);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, SIGABRT);
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, saved.c_lflag);
  EXPECT_EQ(after.c_oflag, saved.c_oflag);
  char buf[16] = {};
  pollfd p{master, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_EQ(read(master, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "\033[0m");
  close(slave);
  close(master);
}

TEST(PosixClockSleep, SleepsTheWholeTime) {
  PosixClock clock;
  const int64_t start = clock.MonotonicMs();
  clock.Sleep(30);
  EXPECT_GE(clock.MonotonicMs() - start, 30);
  clock.Sleep(0);
  EXPECT_GE(clock.Now().year, 2020);
}

}  // namespace
}  // namespace parlance
