// The colour picker and colour items: the grid, the marker's moves and
// edges, the bottom-right cell, and the screen given back.
#include "config_editor/color_picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_editor/field_editor.h"
#include "config_editor/local_desk.h"
#include "tests/fakes/fakes.h"
#include "util/keycodes.h"

namespace parlance {
namespace {

using testing::TestDoor;

// An extended key is typed as two characters, a NUL and then the scan code. The braces build the
// string from a list of characters; built from a C string it would end at the NUL and come out
// empty.
std::string Ext(uint8_t scan) { return std::string{'\0', char(scan)}; }
const std::string kUp = Ext(scan::kUp), kDown = Ext(scan::kDown), kLeft = Ext(scan::kLeft),
                  kRight = Ext(scan::kRight);

// Screen cell of the grid's marker for fg on bg: interior column 3*bg+2.
int MarkX(int bg) { return 50 + 3 * bg + 1; }
// Row 5 holds the colour sample, so foreground 0 is on row 6 and foreground 15 on row 21, the last
// row inside the frame.
int MarkY(int fg) { return 5 + fg + 1; }

TEST(ColorPicker, ArrowsMoveTheMarkerWithinTheGridAndBothExitsKeepTheChoice) {
  struct Case {
    const char* what;
    uint8_t fg, bg;
    bool fg_on, bg_on;
    std::string keys;
    uint8_t want_fg, want_bg;
  };
  // An axis whose flag is off ignores its arrows: in "foreground only" Left and Right leave the 4
  // alone while Down takes 3 to 4. Esc hands back the moved colours just as Enter does, so 10 on 0
  // after Up, Up, Right and Esc gives 8 on 1.
  const std::vector<Case> cases = {
      {"down and right", 7, 1, true, true, kDown + kRight + "\r", 8, 2},
      {"up at 0 does nothing", 0, 3, true, true, kUp + "\r", 0, 3},
      {"right at 7 does nothing", 4, 7, true, true, kRight + kRight + "\r", 4, 7},
      {"down at 15 does nothing", 15, 0, true, true, kDown + "\x1b", 15, 0},
      {"left at 0 does nothing", 2, 0, true, true, kLeft + "\x1b", 2, 0},
      {"foreground only", 3, 4, true, false, kLeft + kRight + kRight + kDown + "\r", 4, 4},
      {"background only", 3, 4, false, true, kUp + kLeft + "\r", 3, 3},
      {"Esc keeps the choice", 10, 0, true, true, kUp + kUp + kRight + "\x1b", 8, 1},
      {"to white on light grey", 14, 6, true, true, kDown + kRight + "\r", 15, 7},
      {"other keys do nothing", 5, 5, true, true, std::string("a \t") + Ext(scan::kHome) + "\r", 5, 5},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    TestDoor door;
    door.keyboard.Type(t.keys);
    uint8_t fg = t.fg, bg = t.bg;
    ColorPicker(DeskOf(door.ctx), fg, bg, t.fg_on, t.bg_on);
    EXPECT_EQ(fg, t.want_fg);
    EXPECT_EQ(bg, t.want_bg);
    EXPECT_EQ(door.ctx.windows.WindowCount(), 0);
    // A stall would mean that the picker outlived its exit key and ran out of input.
    EXPECT_EQ(door.waiter.stalled, 0);
  }
}

TEST(ColorPicker, DrawsTheGridTheMarkerAndTheSampleInTheChosenColours) {
  TestDoor door;
  Console& con = door.ctx.console;
  // The checks sit in a callback, so without this flag the test would pass even if the callback
  // were not run.
  bool looked = false;
  door.waiter.steps.push_back([&] {
    looked = true;
    EXPECT_EQ(door.ctx.windows.WindowCount(), 1);
    // The two corners fix the frame at columns 49 to 74 and rows 4 to 22. That leaves 24 columns
    // inside, three for each of 8 backgrounds, and 17 rows, the sample and 16 foregrounds.
    EXPECT_EQ(con.CharAt(49, 4), 0xC9);
    EXPECT_EQ(con.CharAt(74, 22), 0xBC);
    EXPECT_EQ(con.AttrAt(76, 10), 0x08) << "shadow";
    EXPECT_EQ(door.Row(5).substr(49, 24), "      Color Sample      ");
    // The sample is drawn in the colours being chosen: 14 on 4 is 4 * 16 + 14, or 0x4E.
    for (int x = 50; x <= 73; ++x) EXPECT_EQ(con.AttrAt(x, 5), 0x4E);
    for (int f = 0; f <= 15; ++f) {
      for (int b = 0; b <= 7; ++b) {
        const bool marked = f == 14 && b == 4;
        SCOPED_TRACE(::testing::Message() << f << " on " << b);
        EXPECT_EQ(con.CharAt(MarkX(b), MarkY(f)), marked ? 0xFE : '*');
        EXPECT_EQ(con.CharAt(MarkX(b) - 1, MarkY(f)), ' ');
        EXPECT_EQ(con.AttrAt(MarkX(b), MarkY(f)), uint8_t(b << 4 | f));
      }
    }
    EXPECT_EQ(con.CursorShape(), 0);
    // Nothing was typed beforehand, so this Enter is what lets the picker return.
    door.keyboard.Type("\r");
  });
  uint8_t fg = 14, bg = 4;
  ColorPicker(DeskOf(door.ctx), fg, bg, true, true);
  EXPECT_TRUE(looked);
}

// Background 7 takes columns 71 to 73, and with foreground 15 its last blank falls on (73, 21),
// the final cell inside the frame. A plain write there could scroll the window, which would move
// the sample off row 5.
TEST(ColorPicker, BottomRightCellIsMarkedWithoutScrollingTheWindow) {
  TestDoor door;
  Console& con = door.ctx.console;
  door.keyboard.Type(kDown + kRight);
  door.waiter.steps.push_back([&] {
    EXPECT_EQ(con.CharAt(MarkX(7), MarkY(15)), 0xFE);
    EXPECT_EQ(con.CharAt(MarkX(7) + 1, MarkY(15)), ' ');
    EXPECT_EQ(con.AttrAt(73, 21), 0x7F);
    EXPECT_EQ(con.CharAt(MarkX(6), MarkY(15)), '*');
    EXPECT_EQ(door.Row(5).substr(49, 24), "      Color Sample      ") << "nothing scrolled";
    EXPECT_EQ(con.CharAt(MarkX(0), MarkY(0)), '*');
    EXPECT_EQ(con.CharAt(50, 22), 0xCD) << "the bottom edge stands";
    door.keyboard.Type("\x1b");
  });
  uint8_t fg = 14, bg = 6;
  ColorPicker(DeskOf(door.ctx), fg, bg, true, true);
  EXPECT_EQ(fg, 15);
  EXPECT_EQ(bg, 7);
}

TEST(ColorItem, EnterOpensThePickerAgainAndOnlyEnabledExitsLeave) {
  TestDoor door;
  Console& con = door.ctx.console;
  con.SetLocalColor(7, 1);
  con.GotoXY(61, 18);
  auto& enabled = FieldEditOf(door.ctx).options.ExitKeyEnabled;
  enabled[exit_code::kUp] = true;
  enabled[exit_code::kDown] = false;
  uint8_t fg = 11, bg = 0;
  // Twice into the picker, Down ignored on the item, Up leaves it.
  door.keyboard.Type("\r" + kDown + "\r" + "\r" + kDown + kLeft + "\x1b" + kDown + "x");
  std::string highlighted;
  door.waiter.steps.push_back([&] {
    highlighted = door.Row(18).substr(60, 15);
    EXPECT_EQ(con.AttrAt(61, 18), 0x70);
    EXPECT_EQ(door.ctx.windows.WindowCount(), 0);
    door.keyboard.Type(kUp);
  });
  ColorItem(DeskOf(door.ctx), "Paging FG", fg, bg, true, false);
  EXPECT_EQ(FieldEditOf(door.ctx).EditExitCode, exit_code::kUp);
  EXPECT_EQ(fg, 13);
  EXPECT_EQ(bg, 0);
  EXPECT_EQ(highlighted, " Paging FG     ");
  EXPECT_EQ(door.Row(18).substr(60, 15), " Paging FG     ");
  EXPECT_EQ(con.AttrAt(61, 18), 0x1F) << "shown unselected";
  // The item draws in its own colours, 0x70 selected and 0x1F after, but the caller's 7 on 1 has
  // to be current again.
  EXPECT_EQ(con.Attr(), 0x17);
  EXPECT_EQ(con.WhereX(), 61);
}

TEST(ColorItem, PickerLeavesTheFormBeneathAsItWas) {
  TestDoor door;
  Console& con = door.ctx.console;
  // Characters and attributes vary from cell to cell, so a cell restored from the wrong place
  // shows up in the comparison.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) con.SetCell(x, y, uint8_t('A' + (x * y) % 26), uint8_t(x));
  con.GotoXY(46, 19);
  FieldEditOf(door.ctx).options.ExitKeyEnabled[exit_code::kDown] = true;
  ScreenBuffer before_picker{};
  // The first step runs with the item already highlighted, so the saved picture includes the
  // highlight; the second runs once the picker has closed and the item waits again.
  door.waiter.steps.push_back([&] {
    before_picker = con.Buffer();
    door.keyboard.Type("\r" + kDown + "\r");
  });
  door.waiter.steps.push_back([&] {
    EXPECT_TRUE(con.Buffer() == before_picker);
    EXPECT_EQ(con.WhereX(), 46);
    EXPECT_EQ(con.WhereY(), 19);
    EXPECT_EQ(con.Attr(), 0x70);
    door.keyboard.Type(kDown);
  });
  uint8_t fg = 15, bg = 5;
  ColorItem(DeskOf(door.ctx), "String Edits With A Long Label", fg, bg, true, true);
  // The item is 15 cells wide: a blank, 13 characters of the label and a blank. The cut falls just
  // after the space that follows "Edits".
  EXPECT_EQ(door.Row(19).substr(45, 15), " String Edits  ");
  EXPECT_EQ(FieldEditOf(door.ctx).EditExitCode, exit_code::kDown);
}

}  // namespace
}  // namespace parlance
