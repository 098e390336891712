// The Linux process runner: what the child starts with, start failures,
// the door's data size, and the swap file's creation and removal.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/posix_process_runner.h"
#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::TempDir;

ProgramTerminal OnTerminal(int fd) {
  ProgramTerminal t;
  t.fd = fd;
  return t;
}

// Runs a shell command line with its output in dir/out.
int Sh(PosixProcessRunner& runner, const TempDir& dir, const std::string& script) {
  return runner.Run("/bin/sh", {"/bin/sh", "-c", "{ " + script + "; } > " + dir.path() + "/out 2>&1"}, {});
}

TEST(ProcessRunner, ChildGetsDefaultSignalsAndNoDoorDescriptors) {
  TempDir dir;
  PosixProcessRunner runner;
  const int stray = open("/dev/null", O_RDONLY);  // no close-on-exec: still not inherited
  ASSERT_GE(stray, 3);
  struct sigaction ign{}, old{};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ign, &old);  // an inherited ignore is reset
  EXPECT_EQ(Sh(runner, dir, "ls /proc/self/fd | tr '\\n' ' '; grep SigIgn /proc/self/status"), 0);
  sigaction(SIGUSR1, &old, nullptr);
  close(stray);
  const std::string out = dir.Read("out");
  // ls itself holds one descriptor for the directory it lists.
  EXPECT_EQ(out.substr(0, 8), "0 1 2 3 ") << out;
  EXPECT_EQ(out.find("4 "), std::string::npos) << out;
  EXPECT_NE(out.find("SigIgn:\t0000000000000000"), std::string::npos) << out;
}

TEST(ProcessRunner, DoorIgnoresInterruptsOnlyWhileTheChildRuns) {
  TempDir dir;
  PosixProcessRunner runner;
  EXPECT_EQ(Sh(runner, dir, "kill -INT $PPID; kill -TSTP $PPID; kill -QUIT $PPID; echo alive"), 0);
  EXPECT_EQ(dir.Read("out"), "alive\n");
  struct sigaction now{};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_IGN) << "the door's own handling is back";
}

TEST(ProcessRunner, StartFailuresReportTheirErrno) {
  TempDir dir;
  dir.Write("plain", "not a program");
  PosixProcessRunner runner;
  EXPECT_EQ(runner.Run(dir.path() + "/missing", {"missing"}, {}), ENOENT);
  EXPECT_EQ(runner.Run(dir.path() + "/plain", {"plain"}, {}), EACCES);
  EXPECT_EQ(runner.Run("/bin/false", {"false"}, {}), 0) << "its exit code is not looked at";
}

TEST(ProcessRunner, TerminalOnDescriptorThreeStillReportsStartErrors) {
  // Whatever the test runner left on descriptor 3 is set aside meanwhile.
  const int saved = fcntl(3, F_DUPFD_CLOEXEC, 10);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null, 0);
  if (null != 3) {
    ASSERT_EQ(dup3(null, 3, O_CLOEXEC), 3);
    close(null);
  }
  PosixProcessRunner runner;
  EXPECT_EQ(runner.Run("/no/such/program", {"program"}, OnTerminal(3)), ENOENT);
  EXPECT_EQ(runner.Run("/bin/true", {"true"}, OnTerminal(3)), 0);
  if (saved >= 0) {
    dup3(saved, 3, O_CLOEXEC);
    close(saved);
  } else {
    close(3);
  }
}

// A viewer's pseudo-terminal: no session owns it, so the program gets a
// session of its own with it as the controlling terminal (job control for
// a shell), the viewer's TERM, and the relay is served until it ends.
TEST(ProcessRunner, ProgramOnARelayedTerminalHasItsOwnSessionAndIsServed) {
  TempDir dir;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  ASSERT_EQ(mkfifo((dir.path() + "/relay").c_str(), 0600), 0);
  const int relay = open((dir.path() + "/relay").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(relay, 0);

  std::string relayed;
  ProgramTerminal t = OnTerminal(slave);
  t.type = "viewer-term";
  t.service_fd = relay;
  t.serve = [&] {
    char buf[64];
    const ssize_t n = read(relay, buf, sizeof buf);
    if (n > 0) relayed.append(buf, std::size_t(n));
  };
  PosixProcessRunner runner;
  const std::string script =
      "read pid comm state ppid pgrp sid tty rest < /proc/$$/stat; "
      "{ [ $sid = $$ ] && [ $tty != 0 ] && echo own-session; echo \"$TERM\"; } > " + (dir.path() + "/out") +
      "; echo relayed > " + (dir.path() + "/relay");
  // The test's own end of the FIFO keeps its writer from blocking.
  const int keep = open((dir.path() + "/relay").c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_EQ(runner.Run("/bin/sh", {"/bin/sh", "-c", script}, t), 0);
  close(keep);
  EXPECT_EQ(dir.Read("out"), "own-session\nviewer-term\n");
  EXPECT_EQ(relayed, "relayed\n");
  close(relay);
  close(slave);
  close(master);
}

TEST(ProcessRunner, ExecutableMeansAnOrdinaryFileWithExecuteRight) {
  TempDir dir;
  dir.Write("plain", "x");
  PosixProcessRunner runner;
  EXPECT_TRUE(runner.IsExecutable("/bin/sh"));
  EXPECT_FALSE(runner.IsExecutable(dir.path() + "/plain"));
  EXPECT_FALSE(runner.IsExecutable(dir.path()));
  EXPECT_FALSE(runner.IsExecutable(dir.path() + "/missing"));
}

TEST(ProcessRunner, DataSizeFromStatus) {
  EXPECT_EQ(DataBytesFromStatus("Name:\tx\nVmData:\t  1234 kB\nVmStk:\t132 kB\n"), 1234 * 1024);
  EXPECT_EQ(DataBytesFromStatus("Name:\tx\n"), 0);
  PosixProcessRunner runner;
  EXPECT_GT(runner.ImageBytes(), 0);
  EXPECT_GT(runner.FreeBytes("/"), 0);
  EXPECT_EQ(runner.FreeBytes("/no/such/dir"), -1);
}

TEST(ProcessRunner, SwapFileIsPrivateExclusiveAndRemovedByItsMaker) {
  TempDir dir;
  const std::string name = dir.path() + "/PARLSWAP.$$$";
  {
    PosixProcessRunner first, second;
    ASSERT_TRUE(first.CreateSwapFile(name));
    struct stat st{};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(second.CreateSwapFile(name)) << "another door's file is never taken over";
    second.RemoveSwapFile();
    EXPECT_TRUE(dir.Exists("PARLSWAP.$$$"));
  }
  EXPECT_FALSE(dir.Exists("PARLSWAP.$$$")) << "gone with the runner that made it";
}

}  // namespace
}  // namespace parlance
