// The window stack: frame styles, titles, shadows, the explode animation,
// the 51-window limit and what closing a window gives back.
#include "windows/window_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlance {
namespace {

// Neighbouring cells differ in both letter and attribute, so a restore that is off by one row or
// column does not pass for a correct one.
void FillScreen(Console& c) {
  for (int y = 1; y <= kScreenRows; ++y)
    for (int x = 1; x <= kScreenCols; ++x) c.SetCell(x, y, uint8_t('a' + (x + y) % 26), uint8_t(x + y));
}

std::string Cells(const Console& c, int y, int x1, int x2) {
  std::string s;
  for (int x = x1; x <= x2; ++x) s += char(c.CharAt(x, y));
  return s;
}

TEST(WindowFrame, EachStyleDrawsItsTenCharacters) {
  struct Case { int style; int drawn; };
  // Style 0 is drawn as style 1, and numbers above 12 are drawn as 12, so no style number is
  // refused.
  const std::vector<Case> cases = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6},
                                   {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12}, {13, 12}, {200, 12}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.style);
    Console c;
    WindowStack stack(c);
    stack.OpenWindow(10, 5, 40, 10, 14, 2, t.style, false, false, "");
    // Entries 0 to 3 are the corners, top left, top right, bottom left and bottom right; 4 and 5
    // are the top and bottom edges, 6 and 7 the left and right sides.
    const FrameChars& f = FrameStyle(t.drawn);
    EXPECT_EQ(c.CharAt(10, 5), f[0]);
    EXPECT_EQ(c.CharAt(40, 5), f[1]);
    EXPECT_EQ(c.CharAt(10, 10), f[2]);
    EXPECT_EQ(c.CharAt(40, 10), f[3]);
    EXPECT_EQ(Cells(c, 5, 11, 39), std::string(29, char(f[4])));
    EXPECT_EQ(Cells(c, 10, 11, 39), std::string(29, char(f[5])));
    for (int y = 6; y <= 9; ++y) {
      EXPECT_EQ(c.CharAt(10, y), f[6]);
      EXPECT_EQ(c.CharAt(40, y), f[7]);
      EXPECT_EQ(Cells(c, y, 11, 39), std::string(29, ' '));
    }
    // Foreground 14 on background 2 makes 0x2E, and frame and interior share it.
    for (int x = 10; x <= 40; ++x) EXPECT_EQ(c.AttrAt(x, 5), 0x2E);
    EXPECT_EQ(c.AttrAt(40, 10), 0x2E);
    EXPECT_EQ(c.AttrAt(20, 7), 0x2E);
  }
  // The loop compares the drawing with the table itself, so a wrong table would pass it. These
  // fixed values tie down a few of its entries.
  EXPECT_EQ(FrameStyle(1)[0], 0xC9);
  EXPECT_EQ(FrameStyle(6)[4], 0xDF);
  EXPECT_EQ(FrameStyle(6)[5], 0xDC);
  EXPECT_EQ(FrameStyle(10)[2], '`');
  EXPECT_EQ(FrameStyle(11)[0], '+');
}

TEST(WindowFrame, TitleStandsCentredBetweenItsBrackets) {
  Console c;
  WindowStack stack(c);
  stack.OpenWindow(10, 3, 40, 8, 15, 1, 2, false, false, "Setup");
  // Five letters, a space on each side and two brackets make nine cells, columns 22 to 30. The
  // columns next to them still show the plain top edge.
  EXPECT_EQ(Cells(c, 3, 22, 30), "\xB4 Setup \xC3");
  EXPECT_EQ(c.CharAt(21, 3), 0xC4);
  EXPECT_EQ(c.CharAt(31, 3), 0xC4);
  EXPECT_EQ(c.AttrAt(22, 3), 0x1F);
  // A title too long for its frame keeps off the corners.
  Console d;
  WindowStack narrow(d);
  // The frame is 7 columns wide with 5 between its corners, too few for 13 letters. The left side
  // at row 4 is checked too, since a title that ran on could wrap over it.
  narrow.OpenWindow(10, 3, 16, 8, 15, 1, 1, false, false, "Much Too Long");
  EXPECT_EQ(d.CharAt(10, 3), 0xC9);
  EXPECT_EQ(d.CharAt(16, 3), 0xBB);
  EXPECT_EQ(d.CharAt(10, 4), 0xBA);
}

TEST(WindowOpen, UploadWindowExplodesWithShadowAndLeavesItsInteriorActive) {
  Console c;
  FillScreen(c);
  WindowStack stack(c);
  std::vector<WindowRect> frames;
  stack.SetFrameHook([&](const WindowRect& r) { frames.push_back(r); });
  // The corners come in reverse order; OpenWindow sorts them into 4,2 to 77,6, where SetWindow
  // would ignore such a call.
  stack.OpenWindow(77, 6, 4, 2, 15, 1, 1, true, true, "");

  // 4 columns a side per frame at width 73; the rows reach the target at once.
  ASSERT_EQ(frames.size(), 9u);
  // The frames grow from columns 38-43 to 6-75 in the ninth. The full frame at 4-77 is drawn after
  // them without a call to the hook.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].x1, 38 - 4 * int(i));
    EXPECT_EQ(frames[i].x2, 43 + 4 * int(i));
    EXPECT_EQ(frames[i].y1, 2);
    EXPECT_EQ(frames[i].y2, 6);
  }
  // The active window is the frame less one cell on each side, so text written later cannot run
  // over the border.
  EXPECT_EQ(c.Window().x1, 5);
  EXPECT_EQ(c.Window().y1, 3);
  EXPECT_EQ(c.Window().x2, 76);
  EXPECT_EQ(c.Window().y2, 5);
  EXPECT_EQ(c.WhereX(), 1);
  EXPECT_EQ(c.WhereY(), 1);
  EXPECT_EQ(c.CursorShape(), 1);
  EXPECT_EQ(stack.CurrentCursorType(), 1);
  EXPECT_EQ(c.Attr(), 0x1F);
  // The fill from before must be gone from all 72 interior columns, 5 to 76.
  for (int y = 3; y <= 5; ++y) EXPECT_EQ(Cells(c, y, 5, 76), std::string(72, ' '));
  EXPECT_EQ(c.AttrAt(40, 4), 0x1F);
  EXPECT_EQ(c.CharAt(4, 2), 0xC9);
  EXPECT_EQ(c.CharAt(77, 6), 0xBC);

  // Shadow: row 7 from column 6 to 79, columns 78-79 of rows 3-7, characters kept.
  Console before;
  FillScreen(before);
  for (int y = 1; y <= kScreenRows; ++y) {
    for (int x = 1; x <= kScreenCols; ++x) {
      const bool frame = x >= 4 && x <= 77 && y >= 2 && y <= 6;
      // The shadow lies one row below and two columns to the right of the frame. It only changes
      // the attribute to 0x08, so the text beneath stays readable.
      const bool shade = (y == 7 && x >= 6 && x <= 79) || ((x == 78 || x == 79) && y >= 3 && y <= 7);
      if (frame) continue;
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(c.CharAt(x, y), before.CharAt(x, y));
      EXPECT_EQ(c.AttrAt(x, y), shade ? 0x08 : before.AttrAt(x, y));
    }
  }
}

TEST(WindowOpen, FrameInTheLastCellDoesNotScroll) {
  Console c;
  FillScreen(c);
  Console before;
  FillScreen(before);
  WindowStack stack(c);
  stack.OpenWindow(60, 20, 80, 25, 7, 0, 1, true, false, "");
  // Writing a character into the last cell through the console would wrap and scroll the screen.
  // The corner has to get there without that, which rows 1 and 19 show by staying in place.
  EXPECT_EQ(c.CharAt(80, 25), 0xBC);
  EXPECT_EQ(c.CharAt(80, 20), 0xBB);
  EXPECT_EQ(Cells(c, 1, 1, 80), Cells(before, 1, 1, 80));
  EXPECT_EQ(Cells(c, 19, 1, 80), Cells(before, 19, 1, 80));
  EXPECT_EQ(Cells(c, 25, 1, 59), Cells(before, 25, 1, 59));
}

TEST(WindowStackLimit, FiftyOneOpenTheFiftySecondIsRefused) {
  Console c;
  WindowStack stack(c);
  for (int i = 0; i < kMaxWindows; ++i) stack.OpenWindow(1, 1, 60, 20, 7, 0, 1, false, false, "");
  EXPECT_EQ(stack.WindowCount(), 51);
  // Drops bells from the setup, so the one counted below belongs to the refused window.
  c.TakeBells();
  const ScreenBuffer screen = c.Buffer();
  const WindowRect w = c.Window();
  stack.OpenWindow(10, 10, 30, 15, 15, 4, 2, false, true, "No");
  EXPECT_EQ(stack.WindowCount(), 51);
  EXPECT_EQ(c.TakeBells(), 1);
  // The message goes into the active window, whose interior starts at 2,2, and its 36 characters
  // end at column 37.
  EXPECT_EQ(Cells(c, 2, 2, 37), "Window Error: Too Many Windows Open!");
  EXPECT_EQ(c.WhereY(), 2) << "a line break follows the message";
  EXPECT_EQ(c.Window().x1, w.x1);
  EXPECT_EQ(c.Window().y2, w.y2);
  EXPECT_EQ(c.AttrAt(2, 2), 0x07);
  // The buffer holds a character byte and an attribute byte for each cell, row by row, so the
  // character at 10,10 is at (9 * 80 + 9) * 2 = 1458.
  EXPECT_EQ(c.CharAt(10, 10), screen[((10 - 1) * 80 + 9) * 2]) << "no frame drawn";
  // The refused window must not have been counted or saved: 51 closes bring the count to zero, and
  // none of them rings the error bell.
  for (int i = 0; i < kMaxWindows; ++i) stack.CloseWindow();
  EXPECT_EQ(stack.WindowCount(), 0);
  EXPECT_EQ(c.TakeBells(), 0);
}

TEST(WindowClose, WithNoWindowOpenReportsAndChangesNothingElse) {
  Console c;
  WindowStack stack(c);
  c.SetWindow(5, 5, 70, 20);
  c.SetAttr(0x1E);
  stack.CloseWindow();
  EXPECT_EQ(c.TakeBells(), 1);
  // Column 5 is the left edge of the window set above, so the report uses that window and its 35
  // characters end at column 39. The line break after it puts the cursor at 1,2.
  EXPECT_EQ(Cells(c, 5, 5, 39), "Window Error: No Windows To Remove!");
  EXPECT_EQ(c.Window().x1, 5);
  EXPECT_EQ(c.Attr(), 0x1E);
  EXPECT_EQ(c.WhereX(), 1);
  EXPECT_EQ(c.WhereY(), 2);
  EXPECT_EQ(stack.WindowCount(), 0);
}

TEST(WindowClose, RestoresEveryCellTheWindowAttributeCursorAndShape) {
  Console c;
  FillScreen(c);
  WindowStack stack(c);
  // Window, cursor, attribute and cursor shape all get unusual values before the first window
  // opens, so a close that fell back to defaults would be noticed.
  c.SetWindow(3, 4, 70, 22);
  c.GotoXY(12, 7);
  c.SetAttr(0x4E);
  stack.SetWindowCursor(3);
  const ScreenBuffer screen = c.Buffer();

  stack.OpenWindow(4, 2, 77, 6, 15, 1, 1, true, true, "Outer");
  c.Write("typed inside");
  // This window overlaps the outer one and reaches below it, so the two must be closed in reverse
  // order for each to put back what it covered.
  stack.OpenWindow(49, 4, 74, 22, 15, 1, 1, false, true, "");
  stack.SetWindowCursor(0);
  c.Write("more");
  stack.CloseWindow();
  // The inner window's own shape 0 is dropped, and the shape in use when it was opened comes back.
  EXPECT_EQ(c.CursorShape(), 1) << "the inner window opened over an underline";
  EXPECT_EQ(c.Window().x1, 5);
  stack.CloseWindow();

  // Comparing the whole buffer covers attributes as well as characters, including cells touched by
  // the animation, the shadow and the text typed inside.
  EXPECT_TRUE(c.Buffer() == screen);
  EXPECT_EQ(c.Window().x1, 3);
  EXPECT_EQ(c.Window().y1, 4);
  EXPECT_EQ(c.Window().x2, 70);
  EXPECT_EQ(c.Window().y2, 22);
  EXPECT_EQ(c.WhereX(), 12);
  EXPECT_EQ(c.WhereY(), 7);
  EXPECT_EQ(c.Attr(), 0x4E);
  EXPECT_EQ(c.CursorShape(), 3);
  EXPECT_EQ(stack.CurrentCursorType(), 3);
  EXPECT_EQ(c.TakeBells(), 0);
}

}  // namespace
}  // namespace parlance
