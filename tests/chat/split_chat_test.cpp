// The split-screen chat on fakes: the chat screen, the pane keys, line ends
// and full panes with ScrollAtEnd yes and no for ANSI and Avatar callers,
// word wrap, hand-overs between the panes, the clock, plug mode, the hot
// keys and every ending with the capture file checked line by line.
#include <gtest/gtest.h>

#include "chat/initials.h"
#include "chat/split_chat.h"
#include "tests/chat/chat_door.h"

namespace parlance {
namespace {

using testing::AnsiColor;
using testing::ChatDoor;

// Drives the split-screen chat with queued keystrokes and compares the operator's screen, the
// bytes sent to the caller and the capture log. The caller's pane is rows 3-12 and the operator's
// starts at row 14, with a status row between them. Steps are queued first and played by Run;
// checks of the live screen sit inside Then steps, because they must happen while the chat is
// still up, whereas replies and the log are read after Run. Padded fills a row to 80 columns and
// needs text no longer than that, or the unsigned count of spaces wraps.
std::string Padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }
const std::string kBlank(80, ' ');

struct SplitDoor : ChatDoor {
  void Run() { SplitScreenChat(ctx); }
  // The cursor on the local screen (the window is rows 1-24 from row 1).
  std::pair<int, int> Cursor() const { return {ctx.console.WhereX(), ctx.console.WhereY()}; }
  // Lines "L1\r" to "Ln\r".
  static std::string Lines(int n) {
    std::string s;
    // The final \r matters: Lines(10) types text on all ten rows of the caller's pane and then
    // ends the last one, which is what makes the pane overflow.
    for (int i = 1; i <= n; ++i) s += "L" + std::to_string(i) + "\r";
    return s;
  }
};

TEST(SplitChat, DrawsTheChatScreen) {
  SplitDoor door;
  door.Then([&door] {
    EXPECT_EQ(door.Row(1), Padded("  Parlance - Version 6.1a - Split-Screen Sysop Chat For Linux Bulletin Boards."));
    EXPECT_EQ(door.Row(2), Padded(" Remote User: JOHN SMITH"));
    EXPECT_EQ(door.Row(13).substr(0, 29), " Local SysOp: System Operator");
    // The date and time take 19 characters from column 61, so one blank is left at the right edge.
    EXPECT_EQ(door.Row(13).substr(60), Padded("14-Mar-1992 - 21:07").substr(0, 20));
    // The underscore marks where the party who is not typing will go on; the active pane has the
    // real cursor instead.
    EXPECT_EQ(door.Row(14), Padded("_"));
    EXPECT_EQ(door.Row(24),
              Padded("  Ctrl-W - Clears Your Window  -  Ctrl-R - Re-Displays The Chat Display Screen"));
    for (int row : {2, 13, 24})
      for (int x = 1; x <= 80; ++x) EXPECT_EQ(door.ctx.console.AttrAt(x, row), 0x70) << row << "," << x;
    EXPECT_EQ(door.ctx.console.AttrAt(1, 1), 0x0B);
    EXPECT_EQ(door.Cursor(), std::make_pair(1, 3));
    EXPECT_EQ(door.ctx.console.Attr(), 0x0C) << "the caller's pane is active first";
  });
  door.Run();
}

// A turn reads only the side its wait said woke it: a caller byte the wait
// did not report stays unread until a wait names the line.
TEST(SplitChat, ReadsOnlyTheSideTheWaitSaw) {
  SplitDoor door;
  door.Then([&door] {
    door.port->Feed("c");
    // Names only the other side as awake, although a caller byte is already waiting on the line.
    door.waiter.woken = {true, false};
  });
  door.Then([&door] {
    EXPECT_EQ(door.port->rx.size(), 1u) << "the line was not read";
    door.waiter.woken = {false, true};
  });
  door.Then([&door] {
    EXPECT_TRUE(door.port->rx.empty());
    door.waiter.woken = {};
    door.keyboard.Type("\x1b");
  });
  door.Run();
  // Steps count from 0, so 1 is the second step, the one whose wait named the line.
  EXPECT_EQ(door.Reply(1), "c");
}

TEST(SplitChat, FullPaneScrollsOrStartsAfresh) {
  struct Case {
    bool avatar, scroll;
    std::string expected_code;  // must be sent when the pane fills
    std::vector<std::string> rows;  // rows 3-12
    std::pair<int, int> cursor;
  };
  // Both lists describe the pane after ten finished lines. Scrolling drops L1 and leaves L2 to L10
  // above a blank row 12. Starting afresh carries the last line to the top, so L10 is on row 3,
  // nine blank rows follow and typing goes on at row 4.
  std::vector<std::string> scrolled, fresh{Padded("L10")};
  for (int i = 2; i <= 10; ++i) scrolled.push_back(Padded("L" + std::to_string(i)));
  scrolled.push_back(kBlank);
  for (int i = 0; i < 9; ++i) fresh.push_back(kBlank);
  // An ANSI caller gets the remembered lines sent again, or the rows erased one by one. An Avatar
  // caller gets a single area command: the scroll names rows 3 to 12 (0x0c) and columns 1 to 80
  // (0x50), the clear names 10 lines (0x0a) by 80 columns.
  const std::vector<Case> cases = {
      {false, true, "\x1b[3HL2\x1b[K\r\nL3", scrolled, {1, 12}},
      {true, true, "\x16\x0a\x01\x03\x01\x0c\x50", scrolled, {1, 12}},
      {false, false, "\x1b[K\n\x1b[K\n", fresh, {1, 4}},
      {true, false, "\x16\x0c\x0c\x0a\x50", fresh, {1, 4}},
  };
  for (const auto& c : cases) {
    SplitDoor door;
    if (c.avatar) door.Avatar();
    door.ctx.cfg.ScrollAtEnd = c.scroll;
    const int typed = door.Caller(SplitDoor::Lines(10));
    auto check = [&](const char* when, bool marker) {
      for (int r = 3; r <= 12; ++r) {
        std::string row = c.rows[std::size_t(r - 3)];
        // Column 1 is enough here because the cursor is at column 1 in all four cases.
        if (marker && r == c.cursor.second) row[0] = '_';
        EXPECT_EQ(door.Row(r), row) << when << " row " << r << " avatar " << c.avatar
                                                             << " scroll " << c.scroll;
      }
    };
    door.Then([&] {
      check("filled", false);
      EXPECT_EQ(door.Cursor(), c.cursor);
      EXPECT_NE(door.Reply(typed).find(c.expected_code), std::string::npos) << c.avatar << c.scroll;
      if (c.avatar) {
        EXPECT_EQ(door.Reply(typed).find("\x1b"), std::string::npos) << "no ANSI to Avatar";
      }
      // Ctrl-R comes from the operator, so the operator's pane becomes active: the caller's pane
      // gains a marker and row 14 loses its own. That is why the next step checks with marker set.
      door.keyboard.Type("\x12");  // the operator redraws from the remembered lines
    });
    door.Then([&] {
      check("redrawn", true);
      EXPECT_EQ(door.Row(14), Padded(""));
    });
    door.Run();
  }
}

TEST(SplitChat, WordWrapAt75) {
  struct Case {
    const char* what;
    std::string typed;
    std::string row3, row4;
    std::pair<int, int> cursor;
    std::string captured;
  };
  const std::string a69(69, 'a'), x75(75, 'x');
  // Each text is exactly 75 characters, the length that triggers the wrap: 69 letters, a space and
  // 5 more in the first case. There bcdef moves to row 4 and the cursor lands on column 6; the
  // other two leave nothing to move, so it lands on column 1. The capture keeps the space at the
  // break.
  const std::vector<Case> cases = {
      {"a word moves down", a69 + " bcdef", Padded(a69), Padded("bcdef"), {6, 4}, "JS> " + a69 + " "},
      {"no space: the line stays whole", x75, x75 + "     ", kBlank, {1, 4}, "JS> " + x75},
      {"a 75th space", std::string(74, 'y') + " ", Padded(std::string(74, 'y')), kBlank, {1, 4},
       "JS> " + std::string(74, 'y') + " "},
  };
  for (const auto& c : cases) {
    SplitDoor door;
    door.Alt(scan::kAltL);
    door.Caller(c.typed);
    door.Then([&] {
      EXPECT_EQ(door.Row(3), c.row3) << c.what;
      EXPECT_EQ(door.Row(4), c.row4) << c.what;
      EXPECT_EQ(door.Cursor(), c.cursor) << c.what;
    });
    door.Run();
    // Must stop the test here, since the next check takes element 0 of the list.
    ASSERT_FALSE(door.Captured().empty()) << c.what;
    EXPECT_EQ(door.Captured()[0], c.captured) << c.what;
  }
}

TEST(SplitChat, TypistChangeMovesTheCursorAndLeavesMarkers) {
  SplitDoor door;
  door.Caller("hi");
  const int op = door.Local("yo");
  const int back = door.Caller("!");
  door.Then([&door] {
    EXPECT_EQ(door.Row(3), Padded("hi!"));
    EXPECT_EQ(door.Row(14), Padded("yo_"));
  });
  door.Run();
  // The first key of a turn carries the whole hand-over: a marker at the old cursor, the new
  // colour, the move to the other pane, and a space with a backspace that wipes the marker waiting
  // there. The second key, o, adds just itself.
  EXPECT_EQ(door.Reply(op), "_" + AnsiColor(10, 0) + "\x1b[14;1f \byo");
  EXPECT_EQ(door.Reply(back), "_" + AnsiColor(12, 0) + "\x1b[3;3f \b!");
}

TEST(SplitChat, PaneKeys) {
  struct Case {
    const char* what;
    bool users_may_redraw;
    std::string caller;  // typed by the caller after the operator's "op\r"
    std::string row3, row14, row15;
    std::pair<int, int> cursor;
  };
  // The literals are split after \x19 and \x7f because a following d would be read as another hex
  // digit. In the backspace case abc loses c and b, gains d and loses it again, which leaves a
  // with the cursor on column 2.
  const std::vector<Case> cases = {
      {"Ctrl-W clears only the caller's pane", false, "one\rtwo\x17z", Padded("z"), Padded("op"), Padded("_"), {2, 3}},
      {"Ctrl-Y goes back to column 1", false, "abc\x19" "d", Padded("d"), Padded("op"), Padded("_"), {2, 3}},
      {"backspace and DEL", false, "abc\b\x7f" "d\b", Padded("a"), Padded("op"), Padded("_"), {2, 3}},
      {"Esc, Ctrl-P and arrows from the caller do nothing", false, "a\x1b\x10\x1b[Ab", Padded("ab"),
       Padded("op"), Padded("_"), {3, 3}},
  };
  for (const auto& c : cases) {
    SplitDoor door;
    door.ctx.cfg.UsersMayRedraw = c.users_may_redraw;
    // The operator finishes a line first, so the marker waits on row 15 and each case can show
    // that the caller's keys leave the operator's pane alone.
    door.Local("op\r");
    door.Caller(c.caller);
    door.Then([&] {
      EXPECT_EQ(door.Row(3), c.row3) << c.what;
      EXPECT_EQ(door.Row(14), c.row14) << c.what;
      EXPECT_EQ(door.Row(15), c.row15) << c.what;
      EXPECT_EQ(door.Cursor(), c.cursor) << c.what;
      // Ctrl-Y is also the byte that opens an Avatar repeat sequence. A pane key must not leave
      // the local emulator waiting for the rest of one, or it would swallow the text that follows.
      EXPECT_FALSE(door.ctx.emulator.AvatarBusy());
    });
    door.Run();
  }
}

TEST(SplitChat, CallersRedrawOnlyWhenAllowed) {
  for (bool allowed : {false, true}) {
    SplitDoor door;
    door.ctx.cfg.UsersMayRedraw = allowed;
    door.Caller("abc");
    const int redraw = door.Caller("\x12");
    door.Run();
    if (allowed) {
      EXPECT_NE(door.Reply(redraw).find("\x1b[2J"), std::string::npos);
      // The pane is redrawn with a marker after abc, which is then wiped at column 4 because the
      // caller who asked is the active party.
      EXPECT_NE(door.Reply(redraw).find("\x1b[3H" + AnsiColor(12, 0) + "abc_\x1b[3;4f" + AnsiColor(12, 0) + " \b"), std::string::npos);
    } else {
      EXPECT_EQ(door.Reply(redraw), "");
    }
  }
}

TEST(SplitChat, ClockFollowsTheMinute) {
  SplitDoor door;
  door.Caller("ab");
  const int tick = door.Then([&door] { door.clock.now_ms += 60000; });
  const int quiet = door.Then([] {});
  door.Run();
  // After drawing the clock, colour and cursor must go back to the active pane, here column 3
  // after ab, or the caller's next character would land in the status row.
  EXPECT_EQ(door.Reply(tick),
            AnsiColor(0, 7) + "\x1b[13;61f" + "14-Mar-1992 - 21:08" + AnsiColor(12, 0) + "\x1b[3;3f");
  EXPECT_EQ(door.Reply(quiet), "") << "drawn once per minute";
  EXPECT_EQ(door.Row(13).substr(60, 19), "14-Mar-1992 - 21:08");
}

TEST(SplitChat, WaitsUntilTheNextMinuteOnly) {
  for (int second : {0, 45, 59}) {
    SplitDoor door;
    door.ctx.caller.LocalMode = true;
    // The context and the fixture both hold the port, so both are cleared.
    door.ctx.SetPort(nullptr);  // a local run has no line to look at
    door.port = nullptr;
    door.clock.base.second = second;
    door.waiter.steps.push_back([] {});
    door.Run();
    ASSERT_GE(door.waiter.timeouts.size(), 1u);
    // The wait lasts for the rest of the current minute: second 45 gives 15000 ms and second 59
    // gives 1000 ms, so the clock is redrawn as the minute turns.
    EXPECT_EQ(door.waiter.timeouts[0], (60 - second) * 1000) << second;
  }
}

TEST(SplitChat, PlugModeTypesAsTheCaller) {
  SplitDoor door;
  door.Local("\x10");
  door.Local("hi");
  door.Caller("zz");              // discarded
  door.Alt(scan::kAltH);          // '#' in the caller's pane, no hang-up
  door.Local("\x1b");             // a caller's Esc: nothing
  door.Local("\x10");             // plug mode off
  door.Local("x");
  door.Then([&door] {
    // In plug mode the operator's keys land in the caller's pane, so hi and the # from Alt-H stand
    // there. The marker follows them because the x typed after plug mode ended made the operator
    // active again.
    EXPECT_EQ(door.Row(3), Padded("hi#_"));
    EXPECT_EQ(door.Row(14), Padded("x"));
    EXPECT_TRUE(door.ctx.caller.Online);
    EXPECT_EQ(door.ctx.console.AttrAt(1, 3), 0x0C) << "in the caller's colour";
  });
  door.Run();
  EXPECT_TRUE(door.port->dtr.size() <= 2u);
}

TEST(SplitChat, EndingsCaptureBothUnfinishedLines) {
  struct Case {
    const char* what;
    std::function<void(SplitDoor&)> end;
    std::string reply_ends;
    bool online;
  };
  const std::vector<Case> cases = {
      {"Esc", [](SplitDoor& d) { d.Local("\x1b"); }, AnsiColor(7, 0) + "\x1b[2J\x1b[H", true},
      {"Alt-H", [](SplitDoor& d) { d.Alt(scan::kAltH); }, AnsiColor(12, 0) + "\x1b[24H\n<Click>\r\n", false},
      {"carrier loss", [](SplitDoor& d) { d.Then([&d] { d.port->carrier = false; }); }, "", false},
      {"termination signal", [](SplitDoor& d) { d.Then([&d] { d.waiter.terminate = true; }); }, "", false},
  };
  for (const auto& c : cases) {
    SplitDoor door;
    door.Alt(scan::kAltL);
    door.Local("finished\r");
    door.Local("op line");
    door.Caller("caller line");
    const int end = door.Then([] {});
    c.end(door);
    door.Run();
    // `end` is an empty step and each case queues exactly one step after it, so end + 1 is the
    // ending itself.
    const std::string reply = door.Reply(end + 1);
    // Compares the tail of the reply; the min keeps a reply shorter than the expected text from
    // wrapping the start position. An empty reply_ends matches whatever was sent, so the carrier
    // and signal cases put no condition on the bytes.
    EXPECT_EQ(reply.substr(reply.size() - std::min(reply.size(), c.reply_ends.size())), c.reply_ends) << c.what;
    EXPECT_EQ(door.ctx.caller.Online, c.online) << c.what;
    // Unfinished lines are flushed operator first, then caller, whichever of them typed last.
    EXPECT_EQ(door.Captured(), (std::vector<std::string>{"SO> finished", "SO> op line", "JS> caller line"}))
        << c.what;
    EXPECT_EQ(door.LogLines().back(), std::string(79, '*')) << c.what;
    EXPECT_FALSE(door.ctx.caller.CaptureOn) << c.what;
  }
}

TEST(SplitChat, CaptureOffWritesBothUnfinishedLines) {
  SplitDoor door;
  door.Alt(scan::kAltL);
  door.Local("abc");
  door.Caller("xyz");
  door.Alt(scan::kAltL);
  door.Then([&door] {
    EXPECT_EQ(door.Row(25).substr(76, 3), "OFF");
    EXPECT_FALSE(door.ctx.caller.CaptureOn);
  });
  door.Run();
  EXPECT_EQ(door.Captured(), (std::vector<std::string>{"SO> abc", "JS> xyz"}));
  // The count also shows that leaving the chat after capture was switched off adds no second
  // footer.
  EXPECT_EQ(door.LogLines().size(), 10u) << "one recording: creation, header, two lines, footer";
}

TEST(SplitChat, ShellRepaintsTheChat) {
  SplitDoor door;
  door.Local("op");
  door.Caller("you");
  const int shell = door.Alt(scan::kAltJ);
  door.Then([&door] {
    EXPECT_EQ(door.Row(3), Padded("you_"));
    EXPECT_EQ(door.Row(14), Padded("op"));
    EXPECT_EQ(door.Row(24).substr(0, 8), "  Ctrl-W");
    EXPECT_EQ(door.Row(25).substr(0, 7), "Alt-(H)");
    // Alt-J is the operator's key, so the operator is active afterwards although the caller typed
    // last: the marker stands after you and the cursor after op.
    EXPECT_EQ(door.Cursor(), std::make_pair(3, 14));
  });
  door.Run();
  const std::string reply = door.Reply(shell);
  const std::string back = "\x1b[14;3f" + AnsiColor(10, 0) + " \b";
  ASSERT_GE(reply.size(), back.size());
  EXPECT_EQ(reply.substr(reply.size() - back.size()), back) << "the operator's marker removed last";
}

TEST(SplitChat, OtherExtendedKeysDoNothing) {
  SplitDoor door;
  door.Local("a");
  // F1 has to come before Alt-U, which opens a filename field on the operator's screen. That
  // window covers rows 2 to 6, so row 14 can still be compared.
  const int f1 = door.Alt(scan::kF1);
  const int upload = door.Alt(scan::kAltU);
  door.Run();
  EXPECT_EQ(door.Reply(f1), "");
  EXPECT_EQ(door.Reply(upload), "");
  EXPECT_EQ(door.Row(14), Padded("a"));
}

TEST(Initials, FirstLettersOfFirstAndLastWord) {
  // Middle words are skipped, a single word gives one letter and not the same one twice, and an
  // empty name gives an empty result.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"System Operator", "SO"}, {"SYSTEM OPERATOR", "SO"}, {"JOHN SMITH", "JS"},
      {"john q smith", "JS"},     {"Sysop", "S"},            {"", ""},
  };
  for (const auto& [name, initials] : cases) EXPECT_EQ(Initials(name), initials) << name;
}

}  // namespace
}  // namespace parlance
