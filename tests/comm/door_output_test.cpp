// Door output: the bytes each operation sends in ANSI and Avatar form, the
// local rendering beside them, and when nothing may reach the port.
#include "comm/door_output.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/line_state.h"
#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::TestDoor;

struct WireCase {
  const char* name;
  std::function<void(DoorContext&)> op;
  std::string ansi;
  std::string avatar;
};

TEST(DoorOutput, BytesOnTheWireInBothForms) {
  const std::vector<WireCase> cases = {
      {"SetColor 14 on 1", [](DoorContext& c) { DoorSetColor(c, 14, 1); },
       "\x1b[1;33;44m", "\x16\x01\x1e"},
      {"SetColor 7 on 0", [](DoorContext& c) { DoorSetColor(c, 7, 0); },
       "\x1b[0;37;40m", std::string("\x16\x01\x07")},
      {"SetColor 15 on 7", [](DoorContext& c) { DoorSetColor(c, 15, 7); },
       "\x1b[1;37;47m", "\x16\x01\x7f"},
      {"SetColor 0 on 0", [](DoorContext& c) { DoorSetColor(c, 0, 0); },
       "\x1b[0;30;40m", std::string("\x16\x01\x00", 3)},
      {"GotoXY 61,13", [](DoorContext& c) { DoorGotoXY(c, 61, 13); },
       "\x1b[13;61f", "\x16\x08\x0d\x3d"},
      {"CursorLeft 0", [](DoorContext& c) { DoorCursorLeft(c, 0); }, "", ""},
      {"CursorLeft 3", [](DoorContext& c) { DoorCursorLeft(c, 3); },
       "\x1b[3D", "\x19\x08\x03"},
      {"GotoRow 24", [](DoorContext& c) { DoorGotoRow(c, 24); },
       "\x1b[24H", "\x16\x08\x18\x01"},
      {"ClearEol", [](DoorContext& c) { DoorClearEol(c); }, "\x1b[K", "\x16\x07"},
      {"WriteLn empty", [](DoorContext& c) { DoorWriteLn(c, ""); }, "\r\n", "\r\n"},
      {"WriteLn cut at 255", [](DoorContext& c) { DoorWriteLn(c, std::string(254, 'a')); },
       std::string(254, 'a') + "\r", std::string(254, 'a') + "\r"},
      {"Write as is", [](DoorContext& c) { DoorWrite(c, "\xcd\xcd x"); },
       "\xcd\xcd x", "\xcd\xcd x"},
      {"ClearScreen, default colour first",
       [](DoorContext& c) {
         c.cfg.DefaultFg = 11;
         c.cfg.DefaultBg = 1;
         DoorClearScreen(c);
       },
       "\x1b[1;36;44m\x1b[2J\x1b[H", "\x16\x01\x1b\x0c"},
  };
  for (const auto& c : cases) {
    for (bool avatar : {false, true}) {
      TestDoor door;
      avatar ? door.Avatar() : door.Ansi();
      c.op(door.ctx);
      EXPECT_EQ(door.port->sent, avatar ? c.avatar : c.ansi)
          << c.name << (avatar ? " (Avatar)" : " (ANSI)");
    }
  }
}

// A character in the last column wraps at once on the local screen, as on a
// DOS terminal; an xterm-class caller waits for the next character, so it
// gets the wrap as a line end right away. Codes written there do not wrap.
TEST(DoorOutput, AnXtermCallerGetsTheWrapAtTheLastColumnAtOnce) {
  for (bool xterm : {false, true}) {
    TestDoor door;
    door.Ansi();
    LineStateOf(door.ctx).xterm_caller = xterm;
    const std::string wrap = xterm ? "\r\n" : "";
    DoorWrite(door.ctx, std::string(80, '=') + "\r\nnext");
    EXPECT_EQ(door.port->sent, std::string(80, '=') + wrap + "\r\nnext") << xterm;
    EXPECT_EQ(door.Row(3).substr(0, 4), "next") << "a blank row between";
    door.port->sent.clear();
    DoorGotoXY(door.ctx, 80, 5);
    DoorClearEol(door.ctx);
    DoorWrite(door.ctx, "\ay");
    EXPECT_EQ(door.port->sent, "\x1b[5;80f\x1b[K\ay" + wrap) << xterm;
    // A run longer than a row, from the next to last column: two wraps.
    DoorGotoXY(door.ctx, 79, 7);
    door.port->sent.clear();
    DoorWrite(door.ctx, std::string(83, 'x'));
    EXPECT_EQ(door.port->sent, "xx" + wrap + std::string(80, 'x') + wrap + "x") << xterm;
  }
}

TEST(DoorOutput, RepeatForFollowsTheCallersTerminal) {
  TestDoor door;
  door.Ansi();
  EXPECT_EQ(RepeatFor(door.ctx, 3, '-'), "---");
  door.Avatar();
  EXPECT_EQ(RepeatFor(door.ctx, 3, '-'), "\x19-\x03");
}

// The same text drawn by the renderer for each kind of terminal.
TEST(DoorOutput, RendersThroughTheCallersEmulator) {
  struct Case {
    const char* name;
    std::function<void(TestDoor&)> mode;
    std::string text;
    std::string row_start;
    uint8_t attr;  // of the first cell
  };
  const std::vector<Case> cases = {
      {"plain draws escapes as glyphs", [](TestDoor& d) { d.Plain(); },
       "\x1b[1;33;44mX", "\x1b[1;33;44mX", 0x07},
      {"ANSI takes the colour", [](TestDoor& d) { d.Ansi(); }, "\x1b[1;33;44mX", "X ", 0x1e},
      {"ANSI ignores Avatar codes as codes", [](TestDoor& d) { d.Ansi(); },
       "\x19-\x03", "\x19-\x03", 0x07},
      {"Avatar expands a repeat", [](TestDoor& d) { d.Avatar(); }, "\x19-\x03", "--- ", 0x07},
      {"Avatar takes the colour", [](TestDoor& d) { d.Avatar(); }, "\x16\x01\x1eX", "X ", 0x1e},
  };
  for (const auto& c : cases) {
    TestDoor door;
    c.mode(door);
    DoorWrite(door.ctx, c.text);
    EXPECT_EQ(door.Row(1).substr(0, c.row_start.size()), c.row_start) << c.name;
    EXPECT_EQ(door.ctx.console.AttrAt(1, 1), c.attr) << c.name;
  }
}

// Texts are queued for the line and flushed together when the door next
// looks for input, so an echo still goes out at once.
TEST(DoorOutput, TextsGoOutTogetherAtTheNextLookForInput) {
  TestDoor door;
  door.Ansi();
  DoorWrite(door.ctx, "hello");
  DoorSetColor(door.ctx, 14, 1);
  EXPECT_EQ(door.port->transmits, 2);
  EXPECT_EQ(door.port->flushes, 0);
  DoorWrite(door.ctx, "");
  EXPECT_EQ(door.port->transmits, 2);
}

// Local mode and a lost carrier: everything is still drawn, nothing is sent.
TEST(DoorOutput, NothingReachesAnUnreachableCaller) {
  const std::vector<std::function<void(TestDoor&)>> unreachable = {
      [](TestDoor& d) { d.ctx.caller.LocalMode = true; },
      [](TestDoor& d) { d.port->carrier = false; },
  };
  for (const auto& make : unreachable) {
    for (bool avatar : {false, true}) {
      TestDoor door;
      avatar ? door.Avatar() : door.Ansi();
      make(door);
      DoorClearScreen(door.ctx);
      DoorSetColor(door.ctx, 14, 1);
      DoorGotoXY(door.ctx, 5, 3);
      DoorWrite(door.ctx, "Hi");
      DoorGotoRow(door.ctx, 4);
      DoorWriteLn(door.ctx, "There");
      DoorCursorLeft(door.ctx, 2);
      DoorClearEol(door.ctx);
      EXPECT_EQ(door.port->sent, "");
      EXPECT_EQ(door.port->transmits + door.port->flushes, 0);
      EXPECT_EQ(door.Row(3).substr(4, 2), "Hi");
      EXPECT_EQ(door.ctx.console.AttrAt(5, 3), 0x1e);
      EXPECT_EQ(door.Row(4).substr(0, 5), "There");
    }
  }
}

// The flag is the caller's decision for the whole text; DoorSend does not
// look at the carrier itself.
TEST(DoorOutput, DoorSendObeysItsSuppressFlag) {
  TestDoor door;
  door.Plain();
  door.port->carrier = false;
  DoorSend(door.ctx, "abc", false);
  EXPECT_EQ(door.port->sent, "abc");
  door.port->carrier = true;
  DoorSend(door.ctx, "def", true);
  EXPECT_EQ(door.port->sent, "abc");
  EXPECT_EQ(door.Row(1).substr(0, 6), "abcdef");
}

// Over a second of long output: a picture every kPresentEveryMs, or every
// kPresentBehindMs while the caller's line is behind it (a screen that
// changes whole would cost more to draw than to send).
TEST(DoorOutput, LongOutputIsShownAtASteadyPaceNotPerText) {
  const struct {
    bool behind;
    int least, most;
  } cases[] = {{false, 45, 50}, {true, 9, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behind ? "behind" : "keeping up");
    TestDoor door;
    door.Plain();
    door.port->behind = c.behind;
    for (int i = 0; i < 1000; ++i) DoorWrite(door.ctx, "x");
    EXPECT_EQ(door.display.presents, 0);  // no time passed: the next wait shows it

    for (int i = 0; i < 1000; ++i) {
      door.clock.now_ms += 1;
      DoorWrite(door.ctx, "x");
    }
    EXPECT_GE(door.display.presents, c.least);
    EXPECT_LE(door.display.presents, c.most);
  }
}

}  // namespace
}  // namespace parlance
