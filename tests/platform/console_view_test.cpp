// A viewer's picture: whole the first time, then only what changed, nothing
// at all when nothing did; PC colours as SGR, CP437 glyphs as UTF-8.
#include <gtest/gtest.h>

#include "console_hub/console_view.h"

namespace parlance {
namespace {

TEST(ConsoleView, FirstPictureWholeThenChangesOnly) {
  Console console;
  ConsoleView view;
  const std::string first = view.Render(console);
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_GE(first.size(), std::size_t(kScreenCols * kScreenRows));
  EXPECT_EQ(view.Render(console), "") << "nothing changed, nothing sent";

  console.GotoXY(10, 5);
  console.SetAttr(0x1E);  // yellow on blue
  console.Write("\xFE" "A");
  const std::string change = view.Render(console);
  EXPECT_NE(change.find("\x1b[5;10H\x1b[0;93;44m\xE2\x96\xA0" "A"), std::string::npos) << change;
  EXPECT_LT(change.size(), 80u) << "only the two cells and the cursor";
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
  EXPECT_NE(view.Render(console).find("\x1b[0;97;40;5mx"), std::string::npos);
}

}  // namespace
}  // namespace parlance
