// The operator's status line: its text, colours and place, the cursor and
// colour left as they were, and output kept above it.
#include <gtest/gtest.h>

#include "chat/status_line.h"
#include "comm/door_output.h"
#include "tests/chat/chat_door.h"

namespace parlance {
namespace {

using testing::ChatDoor;

// Checks that drawing the status line fills row 25, reserves it by shrinking the window, and
// leaves cursor and colour alone. The legend is 76 characters long, so the state starts at column
// 77 and blanks fill the row to 80.
const std::string kLegend = "Alt-(H)angUp (L)og (J)ump To DOS (U)pload  Ctrl-(P)lug Mode  Esc-Exit  Log: ";

TEST(StatusLine, ShowsTheCaptureStateOnRow25InBlackOnGrey) {
  for (bool on : {false, true}) {
    ChatDoor door;
    Console& con = door.ctx.console;
    // Starts from the full 25 rows, so a window ending at row 24 afterwards must be the work of
    // DrawStatusLine.
    con.SetWindow(1, 1, kScreenCols, kScreenRows);
    con.GotoXY(7, 9);
    con.SetAttr(0x1E);
    door.ctx.caller.CaptureOn = on;
    DrawStatusLine(door.ctx);
    const std::string state = on ? "ON" : "OFF";
    EXPECT_EQ(door.Row(25), kLegend + state + std::string(80 - 76 - state.size(), ' '));
    for (int x = 1; x <= kScreenCols; ++x) EXPECT_EQ(con.AttrAt(x, 25), 0x70) << "column " << x;
    EXPECT_EQ(con.Window().y1, 1);
    EXPECT_EQ(con.Window().y2, 24);
    EXPECT_EQ(con.WhereX(), 7);
    EXPECT_EQ(con.WhereY(), 9);
    EXPECT_EQ(con.Attr(), 0x1E);
    EXPECT_EQ(door.port->sent, "") << "never sent to the caller";
  }
}

TEST(StatusLine, OutputScrollsAboveIt) {
  ChatDoor door;
  door.ctx.console.SetWindow(1, 1, kScreenCols, kScreenRows);
  DrawStatusLine(door.ctx);
  // 40 lines overflow the 24-row window and force it to scroll; the clear and the explicit move to
  // row 25 must not reach the status row either.
  for (int i = 0; i < 40; ++i) DoorWriteLn(door.ctx, "line " + std::to_string(i));
  DoorClearScreen(door.ctx);
  DoorWrite(door.ctx, "\x1b[25;1Hnot on row 25");
  EXPECT_EQ(door.Row(25).substr(0, 79), kLegend + "OFF");
}

}  // namespace
}  // namespace parlance
