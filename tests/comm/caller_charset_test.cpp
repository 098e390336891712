// The caller's character set: the setting, the cursor-report question with
// its deadline, and the line a UTF-8 caller gets.
#include "comm/caller_charset.h"

#include <gtest/gtest.h>

#include <vector>

#include "comm/caller_line.h"
#include "comm/door_output.h"
#include "comm/line_state.h"
#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::FakePort;
using testing::TestDoor;

// Tests how the caller's character set is settled and which bytes cross the line after that. The
// tests with a door store a setting in its line state, run SetUpCallerCharset and compare what the
// fake port collected, so the setting and the caller's modes must be in place before that call.
// For a UTF-8 caller door.ctx.port() then translates, while door.port is still the raw fake
// beneath it. Parsing the setting and the cursor report is tried separately, without a door.
constexpr std::string_view kProbe = "\r\xC3\xA4\x1B[6n";
// Goes back to column 1 and clears the row, so the one or two glyphs of the probe do not stay on
// the caller's screen.
constexpr std::string_view kErase = "\r\x1B[K";

TEST(CallerCharset, Setting) {
  struct Case { const char* value; std::optional<CallerCharset> expected; };
  const std::vector<Case> cases = {
      {"", CallerCharset::kCp437},      {"cp437", CallerCharset::kCp437},
      {"utf8", CallerCharset::kUtf8},   {"UTF-8", CallerCharset::kUtf8},
      {"auto", CallerCharset::kAuto},   {"latin1", std::nullopt},
      {"utf8 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCallerCharset(c.value), c.expected) << c.value;
}

TEST(CallerCharset, CursorReport) {
  struct Case { const char* bytes; std::optional<int> column; };
  const std::vector<Case> cases = {
      {"\x1b[1;2R", 2},  {"\x1b[24;80R", 80}, {"xy\x1b[3;3R", 3}, {"\x1b[\x1b[1;2R", 2},
      {"\x1b[;2R", std::nullopt}, {"\x1b[1;R", std::nullopt}, {"\x1b[1;2", std::nullopt},
      {"\x1b[1;99999R", std::nullopt}, {"[1;2R", std::nullopt},
  };
  for (const auto& c : cases) {
    // The reader keeps its state between bytes, so each case needs a fresh one. A new Esc starts
    // the report over: Esc [ Esc [1;2R still gives column 2.
    CursorReportReader r;
    std::optional<int> got;
    for (const char* p = c.bytes; *p; ++p)
      if (auto col = r.Feed(uint8_t(*p))) got = col;
    // The message starts at the second byte, so a leading Esc does not go raw to the test log.
    EXPECT_EQ(got, c.column) << c.bytes + 1;
  }
}

// The terminal answers at once (column 2: UTF-8; 3: two CP437 glyphs), after
// a wait, or never: then the door gives up after 500 ms.
TEST(CallerCharset, AutoAsksTheTerminal) {
  struct Case { const char* what; const char* answer; bool at_once; bool utf8; int64_t ms; };
  const std::vector<Case> cases = {
      {"column 2", "\x1b[5;2R", true, true, 0},
      {"column 3", "\x1b[5;3R", true, false, 0},
      {"answer during a wait", "\x1b[5;2R", false, true, 200},
      {"no answer", nullptr, false, false, 500},
  };
  for (const auto& c : cases) {
    TestDoor door;
    door.Ansi();
    LineStateOf(door.ctx).charset_setting = "auto";
    FakePort& port = *door.port;
    // Sent bytes add up in port.sent, so it equals the probe only until the erase follows; the
    // answer is therefore fed once, not again on the later transmit.
    if (c.answer && c.at_once) port.on_transmit = [&] { if (port.sent == kProbe) port.Feed(c.answer); };
    if (c.answer && !c.at_once) {
      door.waiter.steps.push_back([&] { door.clock.now_ms += 200; port.Feed(c.answer); });
    } else {
      // The fake line wants its carrier looked at every 250 ms.
      door.waiter.steps = {testing::FakeWaiter::kTimesOut, testing::FakeWaiter::kTimesOut};
    }
    SetUpCallerCharset(door.ctx);
    // The erase must follow the probe even when no answer came, since the glyphs were drawn either
    // way.
    EXPECT_EQ(port.sent, std::string(kProbe) + std::string(kErase)) << c.what;
    EXPECT_EQ(door.clock.now_ms, c.ms) << c.what;
    // A timeout of 0 would spin without time passing and a negative one has no end, so neither
    // would keep the 500 ms deadline.
    for (int t : door.waiter.timeouts) EXPECT_TRUE(t > 0 && t <= 500) << c.what;
    for (WaitFor w : door.waiter.waited_for) EXPECT_EQ(w, WaitFor::kPort) << c.what;
    DoorWrite(door.ctx, "\xFE");
    // FEh is the black square in CP437, so a UTF-8 caller gets the three bytes E2 96 A0 and a
    // CP437 caller the byte unchanged.
    EXPECT_EQ(port.sent.substr(kProbe.size() + kErase.size()), c.utf8 ? "■" : "\xFE") << c.what;
  }
}

TEST(CallerCharset, WhoIsAsked) {
  struct Case { const char* what; const char* setting; bool ansi, avatar, local; std::string sent; };
  const std::vector<Case> cases = {
      {"cp437", "cp437", true, false, false, "\xFE"},
      {"utf8 plain caller", "utf8", false, false, false, "■"},
      {"utf8 Avatar caller keeps CP437", "utf8", true, true, false, "\xFE"},
      {"auto plain caller is not asked", "auto", false, false, false, "\xFE"},
      {"auto Avatar caller is not asked", "auto", true, true, false, "\xFE"},
      {"unknown setting", "koi8", true, false, false, "\xFE"},
  };
  for (const auto& c : cases) {
    TestDoor door;
    door.ctx.caller.AnsiMode = c.ansi;
    door.ctx.caller.AvatarMode = c.avatar;
    door.ctx.caller.LocalMode = c.local;
    LineStateOf(door.ctx).charset_setting = c.setting;
    SetUpCallerCharset(door.ctx);
    door.port->sent.clear();  // FakePort stays owned by the wrapper
    door.ctx.port().Transmit("\xFE");
    EXPECT_EQ(door.port->sent, c.sent) << c.what;
    // Bytes sent during setup were cleared above, so it is the missing wait that shows the caller
    // was not asked.
    EXPECT_EQ(door.waiter.waits, 0) << c.what;
  }
  TestDoor bad;
  LineStateOf(bad.ctx).charset_setting = "koi8";
  SetUpCallerCharset(bad.ctx);
  EXPECT_EQ(bad.display.lines,
            std::vector<std::string>{"\xFE PARLANCE_CHARSET Is Not cp437, utf8 Or auto: Caller Gets CP437"});
}

// Light cyan, as the door sets it, on each kind of caller's line.
TEST(CallerCharset, BrightColoursForAUtf8Caller) {
  for (const char* setting : {"cp437", "utf8"}) {
    TestDoor door;
    door.ctx.caller.AnsiMode = true;
    LineStateOf(door.ctx).charset_setting = setting;
    SetUpCallerCharset(door.ctx);
    door.port->sent.clear();
    DoorSetColor(door.ctx, 11, 0);
    // DOS colour 11 is 8 + 3: bold plus cyan, which ANSI numbers 6, hence 1;36. The UTF-8 form
    // adds 96, bright cyan, after 36, so a terminal that knows 96 ends on it and one that does not
    // keeps bold cyan.
    EXPECT_EQ(door.port->sent, std::string(setting) == "utf8" ? "\x1b[1;36;96;40m" : "\x1b[1;36;40m") << setting;
    EXPECT_EQ(door.ctx.console.Attr(), 0x0B) << "the operator's screen reads the DOS form";
  }
}

// A UTF-8 caller's keys arrive as CP437, a character split between reads as
// one key once its last byte is in; the line's own rules pass through.
TEST(CallerCharset, Utf8CallerTypes) {
  TestDoor door;
  LineStateOf(door.ctx).charset_setting = "utf8";
  SetUpCallerCharset(door.ctx);
  FakePort& port = *door.port;
  // E2 96 are the first two bytes of the full block, E2 96 88, which is DBh in CP437.
  port.Feed("a\xE2\x96");
  EXPECT_TRUE(FossilCharReady(door.ctx));
  EXPECT_EQ(FossilReceive(door.ctx), 'a');
  // Half a character must not count as a ready key, or the receive that follows would have to wait
  // for the rest.
  EXPECT_FALSE(FossilCharReady(door.ctx));
  EXPECT_FALSE(door.ctx.port().Buffered());
  // The first byte completes the block; the other four are one emoji with no CP437 form, which
  // arrives as a single question mark and not as four keys.
  port.Feed("\x88\xF0\x9F\x98\x80");
  std::string keys;
  while (FossilCharReady(door.ctx)) keys += char(FossilReceive(door.ctx));
  EXPECT_EQ(keys, "\xDB?");
  port.run_bytes = 40;
  EXPECT_EQ(door.ctx.port().RunBytes(), 40u);
  port.carrier = false;
  EXPECT_FALSE(FossilCarrier(door.ctx));
}

}  // namespace
}  // namespace parlance
