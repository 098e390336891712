// The operator's shell end to end: Alt-J in the split-screen chat hands the
// door's terminal to /bin/sh and takes it back; the swap file stands in the
// start-up directory for the run when there is room, and goes with SIGTERM.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// The tests compare this with the start of row 24, so whatever follows it on that row does not
// matter. Seeing it there means the chat has the terminal; missing, the shell has it.
constexpr std::string_view kStatus = "Alt-(H)angUp (L)og (J)ump To DOS (U)pload";
constexpr std::string_view kSwapFile = "PARLSWAP.$$$";

// The paths it is compared with have their symbolic links resolved, so the expected one is
// resolved too. When that fails the path comes back unchanged.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// readlink puts no null at the end, so the string is built from the returned length. A process
// that is gone gives an empty string, so ask while the door still runs.
std::string CwdOf(pid_t pid) {
  char buf[PATH_MAX];
  const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, std::size_t(n)) : "";
}

TEST(ShellE2e, AltJLendsTheTerminalToTheShellAndTheChatComesBack) {
  Pump pump;
  TempDir dir;
  CallerLine caller{pump};
  // ENV is removed because an interactive sh reads the file it names, which could replace the
  // prompt the test waits for.
  Door door(pump, dir, {"/P1", "/NJohn", "Smith!", "/A1", "/S38400", "/B"},
            {{"PARLANCE_COM1", caller.path()}, {"COMSPEC", "C:\\COMMAND.COM"}, {"SHELL", "/bin/sh"},
             {"PS1", "ps> "}, {"ENV", std::nullopt}});
  ASSERT_TRUE(caller.WaitForText("Remote User: John Smith")) << door.Dump();
  // The log must be on before Alt-J, or CHAT.LOG would have no record of the shell. Waiting for
  // the notice keeps the two keys apart.
  door.Type(keys::Alt('l'));
  ASSERT_TRUE(door.WaitForText("Log: ON")) << door.Dump();

  door.Type(keys::Alt('j'));
  EXPECT_TRUE(caller.WaitForText("SysOp Has Shelled To DOS, Please Wait...")) << caller.screen().Dump();
  ASSERT_TRUE(door.WaitForText("Shelling... Type 'EXIT' To Return To Parlance!")) << door.Dump();
  ASSERT_TRUE(door.WaitForText("ps>")) << door.Dump();
  EXPECT_FALSE(door.screen().Contains(std::string(kStatus))) << "the shell has the whole terminal" << door.Dump();
  // The cd moves only the shell's own process; the check of the door's directory further down
  // relies on that.
  door.Type("pwd; cd /; exit\r");
  // pwd's answer goes by before the chat is drawn over it.
  const std::string pwd = "\n" + RealPath(dir.path()) + "\r\n";
  // The newline in front and the CR LF behind make this match a whole line: neither the echoed
  // command nor a longer path that starts the same way passes.
  EXPECT_TRUE(pump.Until([&] { return door.output().find(pwd) != std::string::npos; })) << door.Dump();

  ASSERT_TRUE(door.WaitFor([](const VtScreen& s) { return s.Row(24).rfind(kStatus, 0) == 0; })) << door.Dump();
  ASSERT_TRUE(door.WaitForText("Remote User: John Smith")) << door.Dump();
  EXPECT_FALSE(door.screen().Contains("Shelling...")) << door.Dump();
  EXPECT_EQ(CwdOf(door.pid()), RealPath(dir.path()));
  // Polled, because the caller's screen is redrawn on its own line and may lag behind the
  // operator's.
  EXPECT_TRUE(pump.Until([&] { return !caller.screen().Contains("Please Wait"); }))
      << "the chat screen is drawn again" << caller.screen().Dump();

  door.Type("back again");
  EXPECT_TRUE(caller.WaitForText("back again")) << caller.screen().Dump();
  door.Type("\x1b");
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  // A missing log reads as empty, so the searches end at log.end() and the assertions fail with a
  // message.
  const auto log = CrlfLines(dir.Read("CHAT.LOG").value_or(""));
  const auto shelled = std::find(log.begin(), log.end(), "\xFE SysOp Shelled To DOS \xFE");
  const auto returned = std::find(log.begin(), log.end(), "\xFE SysOp Returned From DOS \xFE");
  ASSERT_NE(shelled, log.end()) << dir.Read("CHAT.LOG").value_or("");
  // Without this a missing return line would leave `returned` at the end and still satisfy the
  // order check below.
  ASSERT_NE(returned, log.end());
  EXPECT_LT(shelled, returned);
  // std::find gives back its second argument when nothing matches, so a result other than
  // `returned` puts the header between the two lines.
  EXPECT_NE(std::find(shelled, returned, "System Operator Chatting With John Smith"), returned)
      << "a fresh header between them";
  EXPECT_EQ(log.back(), std::string(79, '*'));
}

// A job-control shell makes its own process group the terminal's
// foreground; killed, it cannot hand the terminal back. The door takes it
// back itself, or its next read of the keyboard would stop it.
TEST(ShellE2e, TheTerminalComesBackFromABashThatDiesInTheForeground) {
  Pump pump;
  TempDir dir;
  TempDir scripts;  // bash without the system's start-up files, so PS1 stands
  // SHELL is given as a single path here, so the options need a wrapper. exec lets bash take over
  // the script's process instead of running as its child.
  scripts.Write("bash", "#!/bin/sh\nexec /bin/bash --norc --noprofile -i\n");
  chmod(scripts.PathOf("bash").c_str(), 0755);
  CallerLine caller{pump};
  Door door(pump, dir, {"/P1", "/NJohn", "Smith!", "/A1", "/S38400", "/B"},
            {{"PARLANCE_COM1", caller.path()}, {"SHELL", scripts.PathOf("bash")}, {"PS1", "ps> "}});
  ASSERT_TRUE(caller.WaitForText("Remote User: John Smith")) << door.Dump();
  door.Type(keys::Alt('j'));
  ASSERT_TRUE(door.WaitForText("ps>")) << door.Dump();
  // Bash prints this when it cannot take the terminal's foreground; the test would then prove
  // nothing about getting it back.
  EXPECT_EQ(door.output().find("no job control"), std::string::npos) << door.Dump();
  // $$ is bash's own process id, and SIGKILL cannot be caught, so bash gets no chance to restore
  // the foreground group.
  door.Type("kill -9 $$\r");
  ASSERT_TRUE(door.WaitFor([](const VtScreen& s) { return s.Row(24).rfind(kStatus, 0) == 0; })) << door.Dump();
  // The status row only shows that the door can write; typed text reaching the caller shows that
  // it reads the keyboard again.
  door.Type("still mine");
  EXPECT_TRUE(caller.WaitForText("still mine")) << caller.screen().Dump();
  door.Type("\x1b");
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
}

TEST(ShellE2e, CallerWhoHangsUpDuringTheShellIsLoggedRightAfterIt) {
  Pump pump;
  TempDir dir;
  CallerLine caller{pump};
  Door door(pump, dir, {"/P1", "/NJohn", "Smith!", "/A1", "/S38400", "/B"},
            {{"PARLANCE_COM1", caller.path()}, {"SHELL", "/bin/sh"}, {"PS1", "ps> "}, {"ENV", std::nullopt}});
  ASSERT_TRUE(caller.WaitForText("Remote User: John Smith")) << door.Dump();
  door.Type(keys::Alt('j'));
  ASSERT_TRUE(door.WaitForText("ps>")) << door.Dump();
  // The line drops while the shell still runs. No Escape is typed afterwards: the door has to end
  // by itself once the shell exits.
  caller.HangUp();
  door.Type("exit\r");
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "John Smith Has Exited Parlance"}));
}

TEST(ShellE2e, SwapFileStandsForTheRunAndGoesWithSigterm) {
  Pump pump;
  TempDir dir;
  Door door(pump, dir, {"/L", "/NJohn", "Smith!", "/B"});
  ASSERT_TRUE(door.WaitForText("Remote User: John Smith")) << door.Dump();
  // Measured on the running door, so it has to come after the start-up wait and before the signal.
  const bool room = RoomForSwapFile(door.pid(), dir.path());
  EXPECT_EQ(dir.Exists(kSwapFile), room) << "kept only when there is room for the door's image";
  if (room) {
    struct stat st{};
    ASSERT_EQ(stat(dir.PathOf(kSwapFile).c_str(), &st), 0);
    // The mask drops the file type bits; what is left must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  door.Signal(SIGTERM);
  // Status 0 shows that the door shut down in order. The file is looked for only after the exit,
  // since it may stand until then.
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  EXPECT_FALSE(dir.Exists(kSwapFile));
}

TEST(ShellE2e, AnotherDoorsSwapFileIsLeftAlone) {
  Pump pump;
  TempDir dir;
  dir.Write(kSwapFile, "another door's");
  Door door(pump, dir, {"/L", "/NJohn", "Smith!", "/B"});
  ASSERT_TRUE(door.WaitForText("Remote User: John Smith")) << door.Dump();
  door.Type("\x1b");
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  // Comparing the contents catches an overwritten file as well as a deleted one.
  EXPECT_EQ(dir.Read(kSwapFile), "another door's");
}

}  // namespace
}  // namespace e2e
