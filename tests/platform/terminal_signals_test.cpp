// Signals and waits around the operator's terminal: termination wakes the
// waiter once and ends delays, a wait looks only at what it names, Ctrl-C's
// signal is dropped, a signal that kills hands the tty back first, and
// drawing the screen leaves signal handling alone.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <cstddef>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "posix/poll_waiter.h"
#include "line/port_stream.h"
#include "posix/posix_clock.h"
#include "posix/terminal_restore.h"
#include "terminal/terminal.h"
#include "tests/fakes/fakes.h"
#include "tests/platform/pty_terminal.h"
#include "windows/console.h"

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
  waiter.Wait(WaitFor::kBoth, keys, port, timeout_ms);
  return clock.MonotonicMs() - start;
}

TEST(PollWaiterSignals, TerminationWakesOneWaitAndLaterWaitsBlockAgain) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    PipeKeyboard keys(fds[0]);
    PollWaiter waiter;
    EXPECT_GE(WaitMs(waiter, keys, 40), 35);  // nothing ready: the timeout
    EXPECT_FALSE(waiter.TerminationRequested());

    raise(SIGINT);  // Ctrl-C's signal, if one ever comes, is dropped
    raise(sig);
    EXPECT_TRUE(waiter.TerminationRequested());
    EXPECT_LT(WaitMs(waiter, keys, -1), 100);  // the pending wake-up
    EXPECT_GE(WaitMs(waiter, keys, 40), 35);   // and no spinning afterwards
    const int64_t later = WaitMs(waiter, keys, -1);  // nor a wait for ever
    EXPECT_GE(later, 400);
    EXPECT_LT(later, 1000);

    ASSERT_EQ(write(fds[1], "k", 1), 1);
    EXPECT_LT(WaitMs(waiter, keys, 5000), 1000);  // a key wakes it
    close(fds[0]);
    close(fds[1]);
  }
}

TEST(PollWaiterSignals, WaitsWithoutPollingWhenInputIsAlreadyBuffered) {
  testing::FakeKeyboard keys;
  keys.Type("x");
  PollWaiter waiter;
  EXPECT_LT(WaitMs(waiter, keys, 5000), 1000);
}

// A wait that names one side is not ended by input on the other, whether
// that input is still on its descriptor or already read into a queue: it
// blocks until its timeout. The wake-ups in a stretch of time are counted,
// as a spinning wait returns millions of times.
TEST(PollWaiterWaits, LooksOnlyAtWhatItWaitsFor) {
  struct Case {
    const char* name;
    WaitFor what;
    bool key_on_fd, key_queued, byte_on_fd, byte_queued;
    bool wakes;  // returns at once, every time
  };
  const Case cases[] = {
      {"keyboard, caller byte unread", WaitFor::kKeyboard, false, false, true, false, false},
      {"keyboard, caller byte queued", WaitFor::kKeyboard, false, false, true, true, false},
      {"port, key unread", WaitFor::kPort, true, false, false, false, false},
      {"port, key queued", WaitFor::kPort, false, true, false, false, false},
      {"keyboard, key unread", WaitFor::kKeyboard, true, false, true, false, true},
      {"keyboard, key queued", WaitFor::kKeyboard, false, true, false, false, true},
      {"port, caller byte unread", WaitFor::kPort, false, false, true, false, true},
      {"port, caller byte queued", WaitFor::kPort, true, false, true, true, true},
      {"both, caller byte", WaitFor::kBoth, false, false, true, false, true},
      {"both, key", WaitFor::kBoth, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int key_pipe[2];
    ASSERT_EQ(pipe(key_pipe), 0);
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    StreamPort port(line[0], line[0], StreamOptions{});
    ASSERT_TRUE(port.Init());
    PipeKeyboard fd_keys(key_pipe[0]);
    testing::FakeKeyboard queued_keys;
    Keyboard& keys = c.key_queued ? static_cast<Keyboard&>(queued_keys) : fd_keys;
    if (c.key_on_fd) {
      ASSERT_EQ(write(key_pipe[1], "k", 1), 1);
    }
    if (c.key_queued) queued_keys.Type("k");
    if (c.byte_on_fd) {
      ASSERT_EQ(write(line[1], "b", 1), 1);
      pollfd p{port.Fd(), POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, 1000), 1);  // arrived before the waits start
    }
    if (c.byte_queued) {
      ASSERT_TRUE(port.CharReady());  // read into the port's queue
    }

    PollWaiter waiter;
    PosixClock clock;
    const int64_t start = clock.MonotonicMs();
    int wakeups = 0;
    while (clock.MonotonicMs() - start < 300) {
      waiter.Wait(c.what, keys, port, 100);
      ++wakeups;
    }
    if (c.wakes) {
      EXPECT_GT(wakeups, 100);
    } else {
      EXPECT_LE(wakeups, 4) << "a wait that should block returned " << wakeups << " times";
    }
    close(key_pipe[0]);
    close(key_pipe[1]);
    close(line[1]);
  }
}

// Bytes waiting for a full line: a wait, whatever it waits for, also ends
// when the line has room again, so they go out once the caller reads.
TEST(PollWaiterWaits, RoomOnAFullLineEndsTheWait) {
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  StreamPort port(line[0], line[0], StreamOptions{});
  ASSERT_TRUE(port.Init());
  for (int i = 0; i < 10000 && port.PendingOutputFd() < 0; ++i) {
    port.Transmit(std::string(4000, 'x'));
    port.SendPending();
  }
  ASSERT_GE(port.PendingOutputFd(), 0) << "the line never filled";
  testing::FakeKeyboard keys;
  PollWaiter waiter;
  PosixClock clock;
  int64_t start = clock.MonotonicMs();
  waiter.Wait(WaitFor::kKeyboard, keys, port, 200);
  EXPECT_GE(clock.MonotonicMs() - start, 150) << "woke while the line was full";
  std::string drained;
  char buf[65536];
  for (ssize_t n; (n = recv(line[1], buf, sizeof buf, MSG_DONTWAIT)) > 0;) drained.append(buf, std::size_t(n));
  ASSERT_FALSE(drained.empty());
  start = clock.MonotonicMs();
  waiter.Wait(WaitFor::kKeyboard, keys, port, 5000);
  EXPECT_LT(clock.MonotonicMs() - start, 1000) << "room on the line did not end the wait";
  close(line[1]);
}

TEST(PosixClockSleep, SleepsTheWholeTime) {
  PosixClock clock;
  const int64_t start = clock.MonotonicMs();
  clock.Sleep(30);
  EXPECT_GE(clock.MonotonicMs() - start, 30);
  clock.Sleep(0);
  EXPECT_GE(clock.Now().year, 2020);
}

TEST(PosixClockSleep, SignalsThatDoNotEndTheRunDoNotShortenIt) {
  PollWaiter waiter;
  PosixClock clock;
  const int64_t start = clock.MonotonicMs();
  std::thread([] { kill(getpid(), SIGINT); }).detach();
  clock.Sleep(80);
  EXPECT_GE(clock.MonotonicMs() - start, 80);
  EXPECT_FALSE(waiter.TerminationRequested());
}

TEST(PosixClockSleep, TerminationEndsItAndEveryLaterOne) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    PollWaiter waiter;
    PosixClock clock;
    raise(sig);
    const int64_t start = clock.MonotonicMs();
    clock.Sleep(60000);
    clock.Sleep(60000);  // the run is winding down: nothing waits any more
    EXPECT_LT(clock.MonotonicMs() - start, 1000);
  }
}

// In a child: the terminal is taken over, then the signal comes.
TEST(PollWaiterSignals, ASignalThatKillsRestoresTheTtyModesThenDiesOfIt) {
  for (int sig : {SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF,
                  SIGIO, SIGSYS, SIGTRAP, SIGRTMIN + 2}) {
    SCOPED_TRACE(strsignal(sig));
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
      raise(sig);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, sig);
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
}

// A BBS that starts the door with a signal ignored keeps it ignored.
TEST(PollWaiterSignals, AnIgnoredSignalStaysIgnored) {
  for (int sig : {SIGUSR1, SIGTSTP}) {
    SCOPED_TRACE(strsignal(sig));
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);  // a group of its own, where a stop would stop it
      signal(sig, SIG_IGN);
      PollWaiter waiter;
      raise(sig);
      _exit(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    if (WIFSTOPPED(status)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
  }
}

// Without the door's screen up a stop is a plain stop, and the door goes on
// from where it was.
TEST(PollWaiterSignals, WithoutAScreenAStopSignalJustStops) {
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);  // a group of its own: a stop in an orphaned group does nothing
    PollWaiter waiter;
    raise(SIGTSTP);
    _exit(7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP);
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
}

// A stop can come while the door is busy between drawing the screen and its
// next wait, not only inside the wait's poll. Taking the terminal back after
// it must still end that wait, or the screen the operator's shell left stays
// up until the next key. The one wait ends; later ones block again.
TEST(PollWaiterSignals, AStopBeforeAWaitStillEndsItForTheRedraw) {
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) _exit(2);
    termios modes{};
    tcgetattr(slave, &modes);
    ArmTerminalRestore(slave, modes, "");
    int fds[2];
    if (pipe(fds) != 0) _exit(2);
    PipeKeyboard keys(fds[0]);
    PollWaiter waiter;
    const unsigned resumes = TerminalResumeCount();
    raise(SIGTSTP);  // the stop lands outside any wait
    if (TerminalResumeCount() == resumes) _exit(3);  // the terminal was not taken back
    if (WaitMs(waiter, keys, 3000) >= 1000) _exit(4);
    if (WaitMs(waiter, keys, 50) < 45) _exit(5);
    DisarmTerminalRestore();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const char* const why[] = {"", "", "no pty", "the terminal was not taken back",
                             "the wait after the stop blocked on", "the next wait did not block"};
  const int code = WEXITSTATUS(status);
  EXPECT_EQ(code, 0) << (code < int(std::size(why)) ? why[code] : "");
}

[[noreturn]] void Fail(const char* why) {
  (void)!write(2, why, strlen(why));
  _exit(1);
}

// From here on, any change or look at a signal's disposition kills this
// process with SIGSYS.
void ForbidSigaction() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigaction, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog prog{static_cast<unsigned short>(std::size(filter)), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
    Fail("no seccomp filter");
}

// The door's stop handler is in place before the terminal is set up, so the
// terminal library adds none of its own, and a screen update costs no
// signal-disposition calls (the library would set its handler aside and
// back around each one).
void DrawWithSignalsWatched() {
  PollWaiter waiter;
  struct sigaction door{}, now{};
  sigaction(SIGTSTP, nullptr, &door);
  if (door.sa_handler == SIG_DFL || door.sa_handler == SIG_IGN) Fail("no stop handler of the door's");
  pty_test::Pty pty;
  Terminal term(pty_test::OnPty(pty));
  term.Begin();
  if (term.Headless()) Fail("no terminal");
  sigaction(SIGTSTP, nullptr, &now);
  if (now.sa_handler != door.sa_handler) Fail("the terminal library put its own stop handler in");
  Console console;
  term.Present(console);
  ForbidSigaction();
  for (int i = 0; i < 20; ++i) {
    console.Write(std::string(1, char('a' + i)));
    term.Present(console);
  }
  _exit(0);
}

TEST(TerminalSignals, ARedrawLeavesSignalHandlingAlone) {
  // A fresh process: the terminal library decides about SIGTSTP once, at its
  // first screen, and the other tests here have made screens already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DrawWithSignalsWatched(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace parlance
