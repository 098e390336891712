// The operator's console in colour on every colour terminal: the 8-colour,
// 64-pair entries (the Linux console, screen, tmux, plain xterm) as well as
// the 256-colour ones. Every foreground on every background goes to a
// caller; the operator's terminal (libvterm, read through each entry) shows
// the same colours cell by cell.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/screen_compare.h"

namespace e2e {
namespace {

constexpr std::string_view kEndMarker = "END OF COLOURS 5c1e";

// Eight rows, one a background, each holding the sixteen foregrounds (bold
// for the bright half, as a BBS sends them) as a letter and a blank.
std::string EveryColour() {
  std::string s = "\x05";  // no screen pauses
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      s += "\x1b[0;" + std::string(fg & 8 ? "1;" : "") + std::to_string(30 + (fg & 7)) + ";" +
           std::to_string(40 + bg) + "mX ";
    }
    s += "\x1b[0;37;40m\r\n";
  }
  return s + std::string(kEndMarker) + "\r\n";
}

int MarkerRow(const Picture& picture) {
  for (std::size_t r = 0; r < picture.size(); ++r) {
    std::string text;
    for (const PcCell& cell : picture[r]) text += cell.text.empty() ? " " : cell.text;
    if (text.find(kEndMarker) != std::string::npos) return int(r);
  }
  return -1;
}

TEST(ConsoleColours, EveryColourTerminalShowsTheDoorsColours) {
  for (const char* term : {"linux", "screen", "tmux", "xterm", "xterm-256color", "tmux-256color"}) {
    SCOPED_TRACE(term);
    Pump pump;
    TempDir dir;
    WriteConfigWithinHours(dir);
    dir.Write("PAGE.ANS", EveryColour());
    CallerLine caller(pump);
    Door door(pump, dir, {"/P1", "/A1", "/NJohn", "Smith!"}, {{"PARLANCE_COM1", caller.path()}, {"TERM", term}});
    ASSERT_TRUE(caller.WaitForText(kReasonPrompt)) << door.Dump();
    caller.Type("Colours\r");
    ASSERT_TRUE(caller.WaitForBytes(kEndMarker)) << door.Dump();
    ASSERT_TRUE(door.WaitForText(kEndMarker)) << door.Dump();
    // The eight rows above the marker, wherever each side has scrolled them.
    std::string apart;
    pump.Until([&] {
      const Picture shown = PictureOf(CallerScreen(caller.received(), 24).screen());
      const Picture op = PictureOf(door.screen());
      const int at = MarkerRow(shown), op_at = MarkerRow(op);
      if (at < 8 || op_at < 8) {
        apart = "no marker:" + Dump(shown) + Dump(op);
        return false;
      }
      Picture rows(shown.begin(), shown.begin() + at);
      return (apart = ComparePictures(rows, op, op_at - at, at - 8)).empty();
    });
    EXPECT_EQ(apart, "");
    caller.Type("\x0b");  // Ctrl-K gives up the page
    EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
  }
}

}  // namespace
}  // namespace e2e
