// The door's start-up on the operator's terminal: the usage screen, --help
// and --version, the first run that writes the configuration, and the
// start-up failures that end with 1.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"
#include "tests/texts/usage_screen.h"

namespace e2e {
namespace {

using parlance::testing::kTypeForHelp;
using parlance::testing::kUsageScreen;


// Whole lines, since FirstRun compares entire rows with them; extra text before or after would
// fail.
const std::string kWritingDefaults = "■ Writing Default Parlance Configuration";
const std::string kNoParameters = "■ No Command Line Parameters Specified, Parlance Aborted!";

// The parameter is the door's complete argument list, so a case can also show what follows the
// request.
class UsageRequest : public ::testing::TestWithParam<std::vector<std::string>> {};

// Checked after the door has ended: the screen must still be there to read.
TEST_P(UsageRequest, ShowsTheUsageScreenLineForLineAndEndsWithZero) {
  Pump pump;
  TempDir dir;
  Door door(pump, dir, GetParam());
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  const VtScreen& s = door.screen();
  // The second line of the table is the anchor. Found at row 3, it makes the loop compare entries
  // 0, 1 and 2 with rows 2, 3 and 4.
  int first = s.FindRow(kUsageScreen[1]);
  // A negative row means the line was not found, and row 0 would leave no room for the table's
  // first line above it.
  ASSERT_GE(first, 1) << door.Dump();
  for (std::size_t i = 0; i < kUsageScreen.size(); ++i) {
    EXPECT_EQ(s.Row(first - 1 + static_cast<int>(i)), kUsageScreen[i]) << "usage line " << i + 1 << door.Dump();
  }
  EXPECT_FALSE(dir.Exists("PARLANCE.CFG")) << "the usage request reads and writes nothing";
}

// The last case puts a local run's parameters after the question mark: the request still wins. The
// next test has the reverse order, where it does not.
INSTANTIATE_TEST_SUITE_P(FirstParameter, UsageRequest,
                         ::testing::Values(std::vector<std::string>{"?"}, std::vector<std::string>{"/?"},
                                           std::vector<std::string>{"-?"},
                                           std::vector<std::string>{"?", "/L", "/NJohn", "Smith!"}));

// Only the first parameter, compared exactly, asks for the usage screen.
TEST(UsageRequest, IsNotSeenInOtherParameters) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {{"/L", "/?"}, 0},  // a local run
      {{"??"}, 1},        // an ignored parameter: the door wants its port
      {{"/?x"}, 1},
  };
  for (const auto& c : cases) {
    Pump pump;
    TempDir dir;
    WriteConfigWithinHours(dir);
    // The path leads to no device, so a run that ends with 0 did so without the caller's line.
    Door door(pump, dir, c.args, {{"PARLANCE_COM1", "/nonexistent"}});
    // Only the run that is expected to succeed reaches the prompt. It is local, so the answer is
    // typed on the door's own terminal.
    if (c.exit_code == 0) {
      EXPECT_TRUE(PassReasonPrompt(pump, door.screen(), [&](std::string_view k) { door.Type(k); }))
          << c.args[0] << door.Dump();
    }
    EXPECT_EQ(door.WaitForExit(), c.exit_code) << c.args[0] << door.Dump();
    EXPECT_FALSE(door.screen().Contains(kUsageScreen[1])) << c.args[0] << door.Dump();
  }
}

// --help and --version answer on standard output and end with 0 before
// anything is opened: no PARLANCE.CFG, no connection to the caller's line.
TEST(Information, HelpAndVersionPrintAndOpenNothing) {
  uint16_t port = 0;
  const int listener = ListenOnLoopback(port, SOCK_NONBLOCK);
  ASSERT_GE(listener, 0);
  const std::string line = "connect:127.0.0.1:" + std::to_string(port);

  struct Case {
    std::string program, name, option, starts;
  };
  const Case cases[] = {
      {PARLANCE_BINARY, "parlance", "--version", "parlance " PARLANCE_RELEASE "\n"},
      {PARLANCE_BINARY, "parlance", "--help", "Usage: parlance [parameters]\n"},
      {PARLANCE_CONSOLE_BINARY, "parlance-console", "--version", "parlance-console " PARLANCE_RELEASE "\n"},
      {PARLANCE_CONSOLE_BINARY, "parlance-console", "--help", "usage: parlance-console list [SOCKET...]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.option);
    TempDir dir;
    const Detached r = RunDetached(dir, {c.option}, c.program, {{"PARLANCE_COM1", line}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
    if (c.option == "--version") {
      EXPECT_EQ(r.out, c.starts);
    }
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing written";
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "the line was opened";
  }
  close(listener);
}

TEST(FirstRun, WritesTheDefaultConfigurationOnceAndAsksForParameters) {
  Pump pump;
  TempDir dir;
  {
    Door door(pump, dir, {});
    ASSERT_EQ(door.WaitForExit(), 1) << door.Dump();
    const VtScreen& s = door.screen();
    int row = s.FindRow(kWritingDefaults);
    // The next two rows are counted from this one, so the three messages must follow each other
    // without a gap: found at row 5, the others belong on rows 6 and 7.
    ASSERT_GE(row, 0) << door.Dump();
    EXPECT_EQ(s.Row(row), kWritingDefaults) << door.Dump();
    EXPECT_EQ(s.Row(row + 1), kNoParameters) << door.Dump();
    EXPECT_EQ(s.Row(row + 2), kTypeForHelp) << door.Dump();
  }
  std::optional<std::string> cfg = dir.Read("PARLANCE.CFG");
  ASSERT_TRUE(cfg);
  // Fatal, because the offsets below depend on it: the last field starts at 455 and its 13 bytes
  // end exactly at 468.
  ASSERT_EQ(cfg->size(), 468u);
  // Low byte first: 0x60 is 96 and 0x09 counts 9 * 256 = 2304, together 2400.
  EXPECT_EQ(cfg->substr(13, 2), "\x60\x09") << "MinSplitBaud 2400";
  // The string carries its length in front: 0x0c is 12, the number of characters in PARLANCE.LOG.
  EXPECT_EQ(cfg->substr(455, 13), "\x0cPARLANCE.LOG");

  // Marked, so that writing the file again would show.
  std::string marked = *cfg;
  marked[2] = 14;
  dir.Write("PARLANCE.CFG", marked);
  {
    // Same directory, so this run finds the marked file. It still ends with 1, for want of
    // parameters, but must not announce the defaults again.
    Door again(pump, dir, {});
    ASSERT_EQ(again.WaitForExit(), 1) << again.Dump();
    EXPECT_FALSE(again.screen().Contains(kWritingDefaults)) << again.Dump();
    EXPECT_TRUE(again.screen().Contains(kNoParameters)) << again.Dump();
  }
  // The whole content is compared, so a change to any other byte would show as well.
  EXPECT_EQ(dir.Read("PARLANCE.CFG"), marked);
  EXPECT_FALSE(dir.Exists("PARLANCE.LOG")) << "nobody entered the door";
}

// The reader's line, then the full path it looked for: once on a terminal,
// where standard output and error are the same file.
TEST(DropFile, MissingOneEndsTheRunWithOne) {
  struct Case {
    std::vector<std::string> args;
    std::string message, tried;
  };
  const std::vector<Case> cases = {
      {{"/1", "/L"}, "■ PCBOARD.SYS File Not Found, Parlance Aborted!", "PCBOARD.SYS"},
      {{"/2", "/L"}, "■ DORINFO.DEF File Not Found, Parlance Aborted!", "DORINFO1.DEF"},
      {{"/Dnowhere/PCBOARD.SYS", "/1", "/L"}, "■ PCBOARD.SYS File Not Found, Parlance Aborted!",
       "nowhere/PCBOARD.SYS"},
      {{"/3"}, "■ DOOR32.SYS File Not Found, Parlance Aborted!", "DOOR32.SYS"},
      // The configuration editor is not reached either.
      {{"/C", "/2"}, "■ DORINFO.DEF File Not Found, Parlance Aborted!", "DORINFO1.DEF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " " + c.args[0]);
    Pump pump;
    TempDir dir;
    Door door(pump, dir, c.args);
    EXPECT_EQ(door.WaitForExit(), 1) << door.Dump();
    const VtScreen& s = door.screen();
    int row = s.FindRow(c.message);
    ASSERT_GE(row, 0) << door.Dump();
    EXPECT_EQ(s.Row(row), c.message);
    EXPECT_EQ(s.Row(row + 1), "  Path Tried: " + dir.PathOf(c.tried)) << door.Dump();
    EXPECT_EQ(door.output().find("Path Tried"), door.output().rfind("Path Tried")) << door.Dump();
    EXPECT_FALSE(dir.Exists("PARLANCE.LOG"));
  }
}

// With the caller on standard I/O and no terminal to be had, standard error
// is where the operator learns of it; the caller's line gets nothing.
TEST(DropFile, MissingOneReachesStandardErrorOfAStdioDoorWithNoTerminal) {
  TempDir dir;
  WriteConfigWithinHours(dir);
  const Detached run = RunDetached(dir, {"/3"}, PARLANCE_BINARY, {{"PARLANCE_COM1", "stdio"}});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err,
            "■ DOOR32.SYS File Not Found, Parlance Aborted!\n  Path Tried: " + dir.PathOf("DOOR32.SYS") + "\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace e2e
