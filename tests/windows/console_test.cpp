// The screen model's console rules: windows, cursor, output, scrolling, colours.
#include "windows/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlance {
namespace {

// The text of screen row y from column x1 to x2.
std::string RowText(const Console& c, int y, int x1 = 1, int x2 = kScreenCols) {
  // Coordinates are those of the screen, counted from 1 with both ends included, and do not depend
  // on the window that is set.
  std::string s;
  for (int x = x1; x <= x2; ++x) s += char(c.CharAt(x, y));
  return s;
}

// Gives each row its own letter, A for row 1 to Y for row 25, so a row that has moved can be told
// by its letter. SetCell takes screen coordinates, so this fills the whole screen even when a
// smaller window is set.
void FillScreen(Console& c, uint8_t attr = 0x07) {
  for (int y = 1; y <= kScreenRows; ++y) {
    for (int x = 1; x <= kScreenCols; ++x) c.SetCell(x, y, uint8_t('A' + (y - 1) % 26), attr);
  }
}

TEST(ConsoleWindow, InvalidCornersAreIgnoredAValidWindowHomesTheCursor) {
  struct Case { int x1, y1, x2, y2; bool valid; };
  // A window of one cell is valid. Corners in the wrong order are refused, not swapped, and one
  // coordinate off the screen is enough to refuse the whole call.
  const std::vector<Case> cases = {
      {1, 1, 80, 24, true},  {10, 5, 20, 10, true}, {7, 7, 7, 7, true},  {1, 1, 80, 25, true},
      {20, 5, 10, 10, false}, {1, 10, 80, 5, false}, {0, 1, 80, 25, false}, {1, 0, 80, 25, false},
      {1, 1, 81, 25, false}, {1, 1, 80, 26, false}, {-3, 1, 4, 4, false},
  };
  for (const Case& t : cases) {
    Console c;
    // A starting window and cursor that differ from the defaults show whether a refused call left
    // both alone or reset them.
    c.SetWindow(2, 2, 60, 20);
    c.GotoXY(5, 6);
    c.SetWindow(t.x1, t.y1, t.x2, t.y2);
    const WindowRect w = c.Window();
    SCOPED_TRACE(testing::Message() << t.x1 << "," << t.y1 << "-" << t.x2 << "," << t.y2);
    if (t.valid) {
      EXPECT_EQ(w.x1, t.x1); EXPECT_EQ(w.y1, t.y1); EXPECT_EQ(w.x2, t.x2); EXPECT_EQ(w.y2, t.y2);
      EXPECT_EQ(c.WhereX(), 1); EXPECT_EQ(c.WhereY(), 1);
    } else {
      EXPECT_EQ(w.x1, 2); EXPECT_EQ(w.y1, 2); EXPECT_EQ(w.x2, 60); EXPECT_EQ(w.y2, 20);
      EXPECT_EQ(c.WhereX(), 5); EXPECT_EQ(c.WhereY(), 6);
    }
  }
}

TEST(ConsoleCursor, PositionsOutsideTheWindowAreIgnored) {
  struct Case { int x, y; bool moves; };
  // Positions count from the window's corner: 20 - 10 + 1 = 11 columns and 10 - 5 + 1 = 6 rows. So
  // 11,6 is the last cell, while 12,1 and 1,7 are one step too far. 80,25 is on the screen but not
  // in this window.
  const std::vector<Case> cases = {
      {1, 1, true}, {11, 6, true}, {3, 4, true}, {12, 1, false}, {1, 7, false},
      {0, 3, false}, {3, 0, false}, {80, 25, false},
  };
  for (const Case& t : cases) {
    Console c;
    c.SetWindow(10, 5, 20, 10);  // 11 columns, 6 rows
    // Starting at 2,2 tells an ignored move from one that was clamped to an edge or sent home.
    c.GotoXY(2, 2);
    c.GotoXY(t.x, t.y);
    SCOPED_TRACE(testing::Message() << t.x << "," << t.y);
    EXPECT_EQ(c.WhereX(), t.moves ? t.x : 2);
    EXPECT_EQ(c.WhereY(), t.moves ? t.y : 2);
  }
}

TEST(ConsoleOutput, DrawsInTheWindowInTheCurrentAttributeAndWrapsAtItsRightEdge) {
  Console c;
  c.SetWindow(10, 5, 20, 10);
  c.SetAttr(0x1E);
  c.Write("0123456789AB");  // 12 characters in an 11-column window
  EXPECT_EQ(RowText(c, 5, 10, 20), "0123456789A");
  // The eleventh character fills column 20, and the twelfth goes to the window's left edge, screen
  // column 10, one row down. The cursor then stands at 2,2 in window terms.
  EXPECT_EQ(c.CharAt(10, 6), 'B');
  EXPECT_EQ(c.AttrAt(20, 5), 0x1E);
  EXPECT_EQ(c.CharAt(21, 5), ' ');  // nothing beyond the window
  EXPECT_EQ(c.WhereX(), 2);
  EXPECT_EQ(c.WhereY(), 2);
}

TEST(ConsoleOutput, ControlCodes) {
  struct Case { const char* name; int x; uint8_t ch; int want_x, want_y; int bells; bool drawn; };
  // Only codes 7, 8, 10 and 13 act here; the other control codes tested are drawn like letters and
  // move the cursor on. LF does not return to the left edge, so a new line needs CR as well.
  const std::vector<Case> cases = {
      {"BS moves left", 5, 8, 4, 3, 0, false},
      {"BS stops at the left edge", 1, 8, 1, 3, 0, false},
      {"CR to the left edge", 7, 13, 1, 3, 0, false},
      {"LF keeps the column", 7, 10, 7, 4, 0, false},
      {"BEL rings, draws nothing", 7, 7, 7, 3, 1, false},
      {"NUL is a glyph", 7, 0, 8, 3, 0, true},
      {"TAB is a glyph", 7, 9, 8, 3, 0, true},
      {"FF is a glyph", 7, 12, 8, 3, 0, true},
      {"ESC is a glyph", 7, 27, 8, 3, 0, true},
  };
  for (const Case& t : cases) {
    Console c;
    c.SetWindow(11, 1, 40, 10);
    FillScreen(c);
    c.GotoXY(t.x, 3);
    // The window starts at screen column 11, so window column x is screen column 10 + x.
    const int sx = 10 + t.x;
    const uint8_t before = c.CharAt(sx, 3);
    c.PutChar(t.ch);
    SCOPED_TRACE(t.name);
    EXPECT_EQ(c.WhereX(), t.want_x);
    EXPECT_EQ(c.WhereY(), t.want_y);
    EXPECT_EQ(c.TakeBells(), t.bells);
    EXPECT_EQ(c.CharAt(sx, 3), t.drawn ? t.ch : before);
    // BS does not erase what it moves over.
    EXPECT_EQ(c.CharAt(sx - 1, 3), uint8_t('C'));
  }
}

TEST(ConsoleOutput, BellsAreCountedUntilTaken) {
  Console c;
  c.Write("\a\a");
  // Taking the bells also sets the count back to zero, so the same bell is not reported twice.
  EXPECT_EQ(c.TakeBells(), 2);
  EXPECT_EQ(c.TakeBells(), 0);
  EXPECT_EQ(RowText(c, 1, 1, 3), "   ");
}

// The status line on row 25 survives everything written to rows 1-24.
TEST(ConsoleScroll, LineFeedOnTheLastRowScrollsTheWindowOnly) {
  // end23: the last cell of row 23, which holds the old row 24.
  struct Case { const char* name; void (*act)(Console&); int want_x; char end23; };
  const std::vector<Case> cases = {
      {"LF", [](Console& c) { c.GotoXY(9, 24); c.PutChar(10); }, 9, 'X'},
      {"NewLine", [](Console& c) { c.GotoXY(9, 24); c.NewLine(); }, 1, 'X'},
      {"wrap from the last cell", [](Console& c) { c.GotoXY(80, 24); c.PutChar('z'); }, 1, 'z'},
  };
  for (const Case& t : cases) {
    Console c;
    FillScreen(c);
    c.SetWindow(1, 1, 80, 24);
    // Differs from the fill's 0x07, so the check on row 24 shows that the blank row takes the
    // current attribute and not that of the row it replaces.
    c.SetAttr(0x4F);
    t.act(c);
    SCOPED_TRACE(t.name);
    EXPECT_EQ(RowText(c, 1), std::string(80, 'B'));
    EXPECT_EQ(RowText(c, 23), std::string(79, 'X') + t.end23);
    EXPECT_EQ(RowText(c, 24), std::string(80, ' '));
    EXPECT_EQ(c.AttrAt(1, 24), 0x4F);
    // Row 25 lies below the window and must keep its letter Y and its attribute.
    EXPECT_EQ(RowText(c, 25), std::string(80, 'Y'));
    EXPECT_EQ(c.AttrAt(1, 25), 0x07);
    EXPECT_EQ(c.WhereX(), t.want_x);
    EXPECT_EQ(c.WhereY(), 24);
  }
}

TEST(ConsoleScroll, ANarrowWindowScrollsOnlyItsColumns) {
  Console c;
  FillScreen(c);
  c.SetWindow(10, 5, 20, 7);
  c.GotoXY(1, 3);
  c.PutChar(10);
  // Columns 9 and 21 are just outside the window and keep their row's letter, while the 11 columns
  // between them show the row below. The last row's columns are blank.
  EXPECT_EQ(RowText(c, 5, 9, 21), "EFFFFFFFFFFFE");
  EXPECT_EQ(RowText(c, 6, 9, 21), "FGGGGGGGGGGGF");
  EXPECT_EQ(RowText(c, 7, 9, 21), "G           G");
  EXPECT_EQ(RowText(c, 4, 10, 20), std::string(11, 'D'));
  EXPECT_EQ(RowText(c, 8, 10, 20), std::string(11, 'H'));
}

TEST(ConsoleClear, ClrEolStopsAtTheWindowEdgeAndClrScrHomes) {
  Console c;
  FillScreen(c);
  c.SetWindow(10, 5, 20, 10);
  c.SetAttr(0x2A);
  // Window position 4,2 is screen position 13,6, so ClrEol blanks columns 13 to 20, eight cells,
  // and column 21 keeps its F and its old attribute. The cursor does not move.
  c.GotoXY(4, 2);
  c.ClrEol();
  EXPECT_EQ(RowText(c, 6, 9, 21), "FFFF        F");
  EXPECT_EQ(c.AttrAt(13, 6), 0x2A);
  EXPECT_EQ(c.AttrAt(21, 6), 0x07);
  EXPECT_EQ(c.WhereX(), 4);

  c.ClrScr();
  // Clearing must leave the columns on both sides as well as the rows above and below, and only
  // then does the cursor go to 1,1.
  for (int y = 5; y <= 10; ++y) {
    const char own = char('A' + y - 1);
    EXPECT_EQ(RowText(c, y, 9, 21), own + std::string(11, ' ') + own);
  }
  EXPECT_EQ(c.AttrAt(20, 10), 0x2A);
  EXPECT_EQ(RowText(c, 4, 10, 20), std::string(11, 'D'));
  EXPECT_EQ(RowText(c, 11, 10, 20), std::string(11, 'K'));
  EXPECT_EQ(c.WhereX(), 1);
  EXPECT_EQ(c.WhereY(), 1);
}

TEST(ConsoleScroll, ScrollRectMovesRowsAndBringsInBlankOnes) {
  struct Case { int n; bool up; const char* rows; };  // rows 2-5 of the rectangle, '.' blank
  // The rectangle holds rows B, C, D and E. Up by 1 drops B and brings a blank row in at the
  // bottom; down by 3 leaves only B, in the last row. A count of 0 blanks the whole rectangle, as
  // does a count of its height, 4, or more.
  const std::vector<Case> cases = {
      {1, true, "CDE."}, {2, true, "DE.."}, {1, false, ".BCD"}, {3, false, "...B"},
      {0, true, "...."}, {0, false, "...."}, {4, true, "...."}, {9, false, "...."},
  };
  for (const Case& t : cases) {
    Console c;
    FillScreen(c);
    c.ScrollRect(3, 2, 6, 5, t.n, t.up, 0x5C);
    SCOPED_TRACE(testing::Message() << "n=" << t.n << (t.up ? " up" : " down"));
    for (int i = 0; i < 4; ++i) {
      const int y = 2 + i;
      const char want = t.rows[i] == '.' ? ' ' : t.rows[i];
      EXPECT_EQ(RowText(c, y, 3, 6), std::string(4, want));
      // Rows that move carry their attribute along; only the blank rows brought in take 0x5C.
      EXPECT_EQ(c.AttrAt(4, y), want == ' ' ? 0x5C : 0x07);
      const char own = char('A' + y - 1);
      EXPECT_EQ(c.CharAt(2, y), own);  // columns outside stay
      EXPECT_EQ(c.CharAt(7, y), own);
    }
    EXPECT_EQ(RowText(c, 1, 3, 6), "AAAA");  // rows outside stay
    EXPECT_EQ(RowText(c, 6, 3, 6), "FFFF");
  }
}

TEST(ConsoleColor, ForegroundBackgroundAndBlink) {
  struct Case { uint8_t start; int fg, bg; uint8_t want; };  // -1: not set
  // Bits 0-3 hold the foreground, 4-6 the background and bit 7 the blink. Foreground 20 is 16 + 4,
  // which sets blink and colour 4; background 9 keeps its low three bits, 1. Together they give
  // 0x80 + 0x10 + 0x04 = 0x94.
  const std::vector<Case> cases = {
      {0x07, 20, 9, 0x94},   // fg 4 with blink, bg 9 wraps to 1
      {0x07, 0, 7, 0x70},
      {0x8F, 15, -1, 0x0F},  // 0-15 clears blink
      {0x1E, 31, -1, 0x9F},
      {0x9E, -1, 2, 0xAE},   // background keeps blink and foreground
      {0x07, -1, 15, 0x77},
  };
  for (const Case& t : cases) {
    Console c;
    c.SetAttr(t.start);
    // A case with both colours goes through the combined call, the others through the single
    // setters, which must leave the other colour as it was.
    if (t.fg >= 0 && t.bg >= 0) {
      c.SetLocalColor(t.fg, t.bg);
    } else if (t.fg >= 0) {
      c.TextColor(t.fg);
    } else {
      c.TextBackground(t.bg);
    }
    EXPECT_EQ(c.Attr(), t.want) << int(t.start) << " " << t.fg << " " << t.bg;
  }
}

TEST(ConsoleModel, VersionMovesWithEveryVisibleChange) {
  Console c;
  const std::vector<void (*)(Console&)> changes = {
      [](Console& k) { k.PutChar('x'); },
      [](Console& k) { k.SetCell(5, 5, 'q', 0x07); },
      [](Console& k) { k.ClrScr(); },
      [](Console& k) { k.ScrollRect(1, 1, 4, 4, 1, true, 0x07); },
      [](Console& k) { k.Touch(); },
  };
  for (auto change : changes) {
    const uint64_t before = c.Version();
    change(c);
    // Only a difference is required, not a step of a certain size. Touch must move the version as
    // well, though it is not asked to change a cell.
    EXPECT_NE(c.Version(), before);
  }
}

}  // namespace
}  // namespace parlance
