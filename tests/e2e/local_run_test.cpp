// Local runs (/L) seen on the operator's terminal: the greeting, the farewell,
// the log, and the caller's details taken from each kind of drop file.
#include <gtest/gtest.h>

#include <csignal>

#include "core/config.h"
#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

void RunToTheEnd(Pump& pump, Door& door) {
  ASSERT_TRUE(PassReasonPrompt(pump, door.screen(), [&](std::string_view k) { door.Type(k); })) << door.Dump();
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
}

TEST(LocalRun, GreetsInTheDefaultColoursAndHandsTheTerminalBack) {
  Pump pump;
  TempDir dir;
  // Yellow on blue rather than the terminal's own grey on black, so a screen
  // left uncoloured would show.
  WriteConfigWithinHours(dir, [](parlance::ConfigRecord& cfg) {
    cfg.DefaultFg = 14;
    cfg.DefaultBg = 1;
  });

  Door door(pump, dir, {"/L", "/NJohn", "Smith!"});
  const VtScreen& s = door.screen();
  struct Spot {
    const char* what;
    int row, col, fg, bg;
  };
  auto expect_colours = [&](const Spot& spot) {
    Cell c = s.CellAt(spot.row, spot.col);
    if (spot.fg >= 0) {
      EXPECT_EQ(PcForeground(c), spot.fg) << spot.what << door.Dump();
    }
    EXPECT_EQ(PcBackground(c), spot.bg) << spot.what << door.Dump();
  };

  // Looked at while the door waits for a reason, before the end of the run
  // scrolls the terminal for the shell prompt.
  bool greeted = false;
  auto check_greeting = [&] {
    greeted = true;
    EXPECT_EQ(s.Row(0), "Parlance") << door.Dump();
    EXPECT_EQ(s.Row(1), "Version 6.1a") << door.Dump();
    int banner = s.FindRow("Parlance 6.1a");
    ASSERT_GT(banner, 2) << door.Dump();
    EXPECT_EQ(s.Row(banner).rfind("Parlance 6.1a", 0), 0u) << door.Dump();
    EXPECT_EQ(s.Row(banner).size(), 31u) << door.Dump();
    EXPECT_EQ(s.Row(banner - 1), "") << "an empty line ends the local banner" << door.Dump();
    for (const Spot& spot : {Spot{"local banner", 0, 0, 14, 1}, Spot{"cleared screen", 15, 60, -1, 1},
                             Spot{"remote banner", banner, 0, 14, 1}}) {
      expect_colours(spot);
    }
    door.Type("\x03");  // Ctrl-C is a key to the door, never a signal
  };
  ASSERT_TRUE(PassReasonPrompt(pump, s, [&](std::string_view k) { door.Type(k); }, check_greeting)) << door.Dump();
  EXPECT_TRUE(greeted) << "the door asked for a reason";
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();

  int farewell = s.FindRow(kFarewell);
  ASSERT_GE(farewell, 0) << door.Dump();
  EXPECT_EQ(s.Row(farewell), kFarewell) << door.Dump();
  expect_colours({"farewell", farewell, 0, 10, 1});

  int last = s.LastNonBlankRow();
  EXPECT_EQ(s.Row(last), "Parlance Exited") << "the last line shown" << door.Dump();
  EXPECT_GT(last, farewell);
  expect_colours({"the status line's row cleared in 7 on 0", last, 0, 7, 0});

  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "John Smith Has Exited Parlance"}));
}

// The operator's terminal going away, or the system shutting down, ends the
// run as a lost caller does: through the farewell, with the log complete.
TEST(LocalRun, TerminationWindsDownThroughTheClosingSteps) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Pump pump;
    TempDir dir;
    WriteConfigWithinHours(dir);
    Door door(pump, dir, {"/L", "/NJohn", "Smith!"});
    ASSERT_TRUE(door.WaitForText(kReasonPrompt)) << door.Dump();
    door.Signal(sig);
    ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
    EXPECT_TRUE(door.screen().Contains(kFarewell)) << door.Dump();
    EXPECT_EQ(door.screen().Row(door.screen().LastNonBlankRow()), "Parlance Exited") << door.Dump();
    EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "John Smith Has Exited Parlance"}));
  }
}

TEST(LocalRun, TakesTheCallersNameFromEachDropFile) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string file;
    std::string content;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"PCBOARD.SYS", {"/1", "/L"}, "PCBOARD.SYS", PcboardSys("JOHN Q SMITH", 'Y', "9600", '1'), "John Q Smith"},
      {"DORINFO1.DEF", {"/2", "/L"}, "DORINFO1.DEF", DorinfoDef("COM1", "38400 BAUD,N,8,1", "MARY", "JONES", "3"),
       "Mary Jones"},
      // Written in lower case by the BBS, looked for in upper case.
      {"lower-case name", {"/L", "/2"}, "dorinfo1.def", DorinfoDef("COM2", "Local", "mary", "jones", "0"),
       "Mary Jones"},
      // /D keeps the case in which it was typed.
      {"/D path", {"/Ddrops/Node1.Sys", "/1", "/L"}, "drops/Node1.Sys",
       PcboardSys("ANNE LEE", 'N', "Local", '0'), "Anne Lee"},
  };
  for (const auto& c : cases) {
    Pump pump;
    TempDir dir;
    WriteConfigWithinHours(dir);
    dir.Write(c.file, c.content);
    Door door(pump, dir, c.args);
    ASSERT_NO_FATAL_FAILURE(RunToTheEnd(pump, door)) << c.label;
    EXPECT_TRUE(FreshLogHolds(dir, {c.name + " Has Entered Parlance", c.name + " Has Exited Parlance"}))
        << c.label;
  }
}

}  // namespace
}  // namespace e2e
