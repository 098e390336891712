// Local runs (/L) seen on the operator's terminal: the greeting, the farewell,
// the log, and the caller's details taken from each kind of drop file.
#include <gtest/gtest.h>

#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// The configuration the door writes on its first run, for a test to change.
std::string DefaultConfig(Pump& pump, const TempDir& dir) {
  Door first(pump, dir, {});
  first.WaitForExit();
  return dir.Read("PARLANCE.CFG").value_or("");
}

void RunToTheEnd(Pump& pump, Door& door) {
  ASSERT_TRUE(PassReasonPrompt(pump, door.screen(), [&](std::string_view k) { door.Type(k); })) << door.Dump();
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
}

TEST(LocalRun, GreetsInTheDefaultColoursAndHandsTheTerminalBack) {
  Pump pump;
  TempDir dir;
  std::string cfg = DefaultConfig(pump, dir);
  ASSERT_EQ(cfg.size(), 468u);
  // Yellow on blue rather than the terminal's own grey on black, so a screen
  // left uncoloured would show.
  cfg[2] = 14;
  cfg[3] = 1;
  dir.Write("PARLANCE.CFG", cfg);

  Door door(pump, dir, {"/L", "/NJohn", "Smith!"});
  ASSERT_NO_FATAL_FAILURE(RunToTheEnd(pump, door));
  const VtScreen& s = door.screen();

  int version = s.FindRow("Version 6.1a");
  ASSERT_GE(version, 1) << door.Dump();
  EXPECT_EQ(s.Row(version - 1), "Parlance") << door.Dump();
  EXPECT_EQ(s.Row(version), "Version 6.1a") << door.Dump();
  int banner = s.FindRow("Parlance 6.1a", version + 1);
  ASSERT_GT(banner, version) << door.Dump();
  EXPECT_EQ(s.Row(banner).rfind("Parlance 6.1a", 0), 0u) << door.Dump();
  EXPECT_EQ(s.Row(banner).size(), 31u) << door.Dump();
  EXPECT_EQ(s.Row(banner - 1), "") << "an empty line ends the local banner" << door.Dump();
  int farewell = s.FindRow(kFarewell, banner + 1);
  ASSERT_GT(farewell, banner) << door.Dump();
  EXPECT_EQ(s.Row(farewell), kFarewell) << door.Dump();

  struct Spot {
    const char* what;
    int row, col, fg, bg;
  };
  const std::vector<Spot> spots = {
      {"local banner", version - 1, 0, 14, 1},
      {"cleared screen", version, 60, -2, 1},  // -2: any foreground
      {"remote banner", banner, 0, 14, 1},
      {"farewell", farewell, 0, 10, 1},
  };
  for (const auto& spot : spots) {
    Cell c = s.CellAt(spot.row, spot.col);
    if (spot.fg != -2) {
      EXPECT_EQ(PcForeground(c), spot.fg) << spot.what << door.Dump();
    }
    EXPECT_EQ(PcBackground(c), spot.bg) << spot.what << door.Dump();
  }

  int last = s.LastNonBlankRow();
  EXPECT_EQ(s.Row(last), "Parlance Exited") << "the last line shown" << door.Dump();
  EXPECT_GT(last, farewell);
  EXPECT_EQ(PcBackground(s.CellAt(last, 0)), 0) << "the status line's row is cleared in 7 on 0";
  EXPECT_EQ(PcForeground(s.CellAt(last, 0)), 7);

  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "John Smith Has Exited Parlance"}));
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
    dir.Write(c.file, c.content);
    Door door(pump, dir, c.args);
    ASSERT_NO_FATAL_FAILURE(RunToTheEnd(pump, door)) << c.label;
    EXPECT_TRUE(FreshLogHolds(dir, {c.name + " Has Entered Parlance", c.name + " Has Exited Parlance"}))
        << c.label;
  }
}

}  // namespace
}  // namespace e2e
