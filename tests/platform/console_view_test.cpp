// A viewer's picture: whole the first time, then only what changed, nothing
// at all when nothing did; PC colours as SGR, CP437 glyphs as UTF-8; a
// keystroke costs its glyph. (Whether the bytes draw the model is checked
// cell by cell through libvterm in tests/e2e/console_view_vterm_test.cpp.)
#include <gtest/gtest.h>

#include "console_hub/console_view.h"

namespace parlance {
namespace {

TEST(ConsoleView, FirstPictureWholeThenChangesOnly) {
  Console console;
  ConsoleView view;
  const std::string first = view.Render(console);
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  // Every row drawn: a blank model is erased in its colours, row by row.
  std::size_t erased = 0;
  for (auto at = first.find("\x1b[80X"); at != std::string::npos; at = first.find("\x1b[80X", at + 1)) ++erased;
  EXPECT_EQ(erased, std::size_t(kScreenRows)) << testing::PrintToString(first);
  EXPECT_EQ(view.Render(console), "") << "nothing changed, nothing sent";

  console.GotoXY(10, 5);
  console.SetAttr(0x1E);  // yellow on blue
  console.Write("\xFE" "A");
  const std::string change = view.Render(console);
  EXPECT_NE(change.find("\x1b[5;10H\x1b[93;44m\xE2\x96\xA0" "A"), std::string::npos) << change;
  EXPECT_LT(change.size(), 40u) << "only the two cells and the cursor";
  EXPECT_EQ(change.find("\x1b[2J"), std::string::npos);

  view.Invalidate();  // a resized viewer gets it all again
  EXPECT_EQ(view.Render(console).rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
}

TEST(ConsoleView, CursorShapesAndTheBlinkBit) {
  const struct {
    int shape;
    const char* expect;
    bool shown;
  } cases[] = {{0, "\x1b[?25l", false}, {1, "\x1b[4 q\x1b[?25h", true}, {2, "\x1b[2 q\x1b[?25h", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    Console console;
    console.SetCursorShape(c.shape);
    ConsoleView view;
    const std::string out = view.Render(console);
    EXPECT_NE(out.find(c.expect), std::string::npos);
    EXPECT_EQ(out.find("\x1b[?25h") != std::string::npos, c.shown);
  }
  Console console;
  ConsoleView view;
  view.Render(console);
  console.SetAttr(0x8F);  // blinking bright white on black
  console.Write("x");
  EXPECT_NE(view.Render(console).find("\x1b[97;5mx"), std::string::npos);
  console.SetAttr(0x0F);
  console.Write("y");
  EXPECT_NE(view.Render(console).find("\x1b[25my"), std::string::npos) << "blink off, the colours kept";
}

// Keys typed at the cursor, as a chat echoes them: each costs the viewer
// the glyph alone, and the cursor's shape and visibility go out only when
// they change.
TEST(ConsoleView, AKeystrokeCostsItsGlyph) {
  Console console;
  console.SetWindow(1, 13, 80, 24);  // a chat pane
  console.SetCursorShape(1);
  console.SetAttr(0x0B);
  console.GotoXY(1, 1);
  ConsoleView view;
  view.Render(console);
  console.Write("> ");  // the typist's first keys set the pen
  view.Render(console);
  const struct {
    const char* typed;
    std::string sent;
  } cases[] = {
      {"h", "h"}, {"e", "e"}, {" ", " "}, {"\x82", "\xC3\xA9"},  // é
      {"\b", "\b"},                                              // back one: the cell stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    console.Write(c.typed);
    const std::string sent = view.Render(console);
    EXPECT_EQ(sent, c.sent);
    EXPECT_LE(sent.size(), 4u);
  }
  // The other side typing elsewhere: a move and a colour, still no repaint.
  console.SetWindow(1, 1, 80, 12);
  console.GotoXY(5, 3);
  console.SetAttr(0x0E);
  console.Write("x");
  const std::string other = view.Render(console);
  EXPECT_EQ(other, "\x1b[3;5H\x1b[93mx");
}

// A chat's Enter clears the row below, a full pane clears all its rows, a
// full window scrolls: the viewer gets erasures, not rows of spaces, and a
// scroll, not every row again.
TEST(ConsoleView, AChatsChangesCostTheChangeNotARepaint) {
  const struct {
    const char* name;
    void (*change)(Console&);
    std::size_t most;
  } cases[] = {
      {"Enter", [](Console& c) {
         c.GotoXY(1, 6);
         c.ClrEol();
       }, 16},
      {"pane wrap", [](Console& c) {
         for (int y = 2; y <= 11; ++y) {
           c.GotoXY(1, y);
           c.ClrEol();
         }
         c.GotoXY(1, 2);
         c.Write("the line that stays");
       }, 150},
      {"window scroll", [](Console& c) {
         c.SetWindow(1, 2, 80, 11);
         c.GotoXY(1, 10);
         c.Write("\r\nthe new last line");
       }, 60},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Console console;
    for (int y = 2; y <= 11; ++y) {
      console.GotoXY(1, y);
      console.Write("row " + std::to_string(y) + " " + std::string(64, 'w'));
    }
    ConsoleView view;
    view.Render(console);
    t.change(console);
    const std::string sent = view.Render(console);
    EXPECT_LE(sent.size(), t.most) << testing::PrintToString(sent);
    EXPECT_EQ(sent.find("        "), std::string::npos) << testing::PrintToString(sent);
  }
}

}  // namespace
}  // namespace parlance
