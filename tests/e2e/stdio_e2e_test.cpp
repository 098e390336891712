// The caller on the door's standard input and output, set up as many BBSes
// start a door: `door <tty >tty`, two opens of the caller's terminal, while
// the operator's console is the door's controlling terminal.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// The door run through the shell with its standard input and output
// redirected to the caller's terminal; the test's pty stays its controlling
// terminal, and so the operator's console.
class StdioDoor : public PtyProcess {
 public:
  // `com1` is the operator's PARLANCE_COM1; unset, a drop file names the line.
  StdioDoor(Pump& pump, const TempDir& dir, const CallerLine& caller, std::vector<std::string> args,
            std::optional<std::string> com1 = "stdio")
      : PtyProcess(pump, Options(dir, caller, std::move(args), std::move(com1))) {}

 private:
  static ProcessOptions Options(const TempDir& dir, const CallerLine& caller, std::vector<std::string> args,
                                std::optional<std::string> com1) {
    ProcessOptions o = DoorOptions(dir, {}, {{"PARLANCE_COM1", std::move(com1)}, {"CALLER_TTY", caller.path()}});
    std::vector<std::string> sh = {"-c", "exec \"$0\" \"$@\" <\"$CALLER_TTY\" >\"$CALLER_TTY\"", o.program};
    sh.insert(sh.end(), args.begin(), args.end());
    o.program = "/bin/sh";
    o.args = std::move(sh);
    return o;
  }
};

TEST(StdioCaller, TerminalOpenedTwiceCarriesTheWholeVisit) {
  Pump pump;
  TempDir dir;
  WriteConfigWithinHours(dir);
  CallerLine caller(pump);
  StdioDoor door(pump, dir, caller, {"/P1", "/A1", "/NJohn", "Smith!"});
  ASSERT_TRUE(PassReasonPrompt(pump, caller.screen(), [&](std::string_view k) { caller.Type(k); }))
      << door.Dump() << "caller received: " << caller.received();
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
  EXPECT_TRUE(caller.screen().Contains("Parlance 6.1a - Sysop Chat Door"));
  // The operator saw the visit on the controlling terminal, not the caller's.
  EXPECT_TRUE(door.screen().Contains("Parlance Exited")) << door.Dump();
  EXPECT_EQ(caller.received().find("Parlance Exited"), std::string::npos);
}

// Lines for the operator alone come before the caller's line is open: they
// must already keep to the operator's console.
TEST(StdioCaller, StartUpMessagesNeverReachTheCaller) {
  Pump pump;
  TempDir dir;  // no PARLANCE.CFG and no DORINFO1.DEF
  CallerLine caller(pump);
  StdioDoor door(pump, dir, caller, {"/2"});
  EXPECT_EQ(door.WaitForExit(), 1) << door.Dump();
  EXPECT_TRUE(door.screen().Contains("\u25A0 Writing Default Parlance Configuration")) << door.Dump();
  EXPECT_TRUE(door.screen().Contains("\u25A0 DORINFO.DEF File Not Found, Parlance Aborted!")) << door.Dump();
  EXPECT_EQ(caller.received(), "");
}

// The same when only --line says the caller is on standard I/O (a DOOR32.SYS
// handle of -1 hands no line over): the first run's line about the
// configuration stays on the operator's console.
TEST(StdioCaller, LineOptionNamingStdioKeepsTheFirstRunsLineOffTheCaller) {
  Pump pump;
  TempDir dir;  // no PARLANCE.CFG
  dir.Write("DOOR32.SYS", "2\r\n-1\r\n38400\r\nTest BBS\r\n7\r\nJOHN SMITH\r\njsmith\r\n20\r\n60\r\n1\r\n4\r\n");
  CallerLine caller(pump);
  StdioDoor door(pump, dir, caller, {"/3", "--line=stdio"}, std::nullopt);
  ASSERT_TRUE(PassOnDefaultHours(pump, caller.screen(), [&](std::string_view k) { caller.Type(k); }))
      << door.Dump() << "caller received: " << caller.received();
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
  EXPECT_NE(door.output().find("\u25A0 Writing Default Parlance Configuration"), std::string::npos) << door.Dump();
  EXPECT_EQ(caller.received().find("Writing Default"), std::string::npos) << caller.received();
}

// The usual way a BBS runs a native door: standard I/O and the controlling
// terminal are one pty, the caller's. /dev/tty is then the caller's line
// too, so the operator's console has nowhere to go but headless.
TEST(StdioCaller, ControllingTerminalOnTheCallersLineShowsNoOperatorScreen) {
  Pump pump;
  TempDir dir;  // no PARLANCE.CFG: the first run's line is for the operator
  Door door(pump, dir, {"/P1", "/A1", "/NJohn", "Smith!"}, {{"PARLANCE_COM1", "stdio"}});
  ASSERT_TRUE(PassOnDefaultHours(pump, door.screen(), [&](std::string_view k) { door.Type(k); })) << door.Dump();
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
  const std::string& got = door.output();
  EXPECT_NE(got.find("Parlance 6.1a - Sysop Chat Door"), std::string::npos) << got;
  for (std::string_view operator_only :
       {"Writing Default Parlance Configuration", "Sysop Paging And Chat Door For BBS Systems",
        "Native Linux Edition", "\x1b[?1049h", "Alt-(H)angUp", "Parlance Exited"}) {
    EXPECT_EQ(got.find(operator_only), std::string::npos) << operator_only << " reached the caller: " << got;
  }
  EXPECT_TRUE(dir.Exists("PARLANCE.CFG"));
}

// A failure of a headless run goes to standard error, which is the caller's
// line here: it is left unsaid there, the exit status tells it.
TEST(StdioCaller, HeadlessFailureKeepsOffTheCallersStandardError) {
  Pump pump;
  TempDir dir;
  Door door(pump, dir, {"/C"}, {{"PARLANCE_COM1", "stdio"}});
  EXPECT_EQ(door.WaitForExit(), 1) << door.Dump();
  EXPECT_EQ(door.output().find("needs a terminal"), std::string::npos) << door.output();
}

}  // namespace
}  // namespace e2e
