// The caller's keys as bytes arriving on a fake port at given times:
// terminal key sequences and Alt keys taken whole as no key, also when split
// over reads close together, a lone Esc kept, UTF-8 typed into a CP437 line
// taken as its CP437 character, and bytes read while looking handed out as
// the next keys.
#include "comm/caller_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/caller_line.h"
#include "comm/line_state.h"
#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using namespace std::string_literals;
using testing::TestDoor;

struct KeysCase {
  const char* name;
  std::vector<std::string> bursts;  // each a second after the one before
  std::string keys;                 // every key read, burst after burst
};

// Bytes reaching the line at a time (ms from the start).
struct Arrival {
  int64_t at_ms;
  std::string bytes;
};

struct Played {
  std::string keys;
  int waits = 0;
  bool only_port = true;  // every wait was for the line alone
};

// Plays the arrivals: each wait of the door ends at the next arrival when it
// comes before the wait's timeout, else when the timeout passes; between
// keys the door is idle until the next arrival.
Played Play(const std::vector<Arrival>& arrivals, bool utf8_line = false) {
  TestDoor door;
  LineStateOf(door.ctx).xterm_caller = utf8_line;
  std::size_t next = 0;
  auto deliver_due = [&] {
    while (next < arrivals.size() && arrivals[next].at_ms <= door.clock.now_ms) door.port->Feed(arrivals[next++].bytes);
  };
  auto wait = [&] {
    const int timeout = door.waiter.timeouts.back();
    const int64_t until = timeout < 0 ? INT64_MAX : door.clock.now_ms + timeout;
    door.clock.now_ms = (next < arrivals.size() && arrivals[next].at_ms <= until) ? arrivals[next].at_ms : until;
    deliver_due();
  };
  for (int i = 0; i < 1000; ++i) door.waiter.steps.push_back(wait);
  Played played;
  for (;;) {
    deliver_due();
    if (FossilCharReady(door.ctx)) {
      played.keys.push_back(char(TakeCallerKey(door.ctx)));
    } else if (next < arrivals.size()) {
      door.clock.now_ms = arrivals[next].at_ms;
    } else {
      break;
    }
  }
  EXPECT_TRUE(door.port->rx.empty());
  played.waits = door.waiter.waits;
  for (WaitFor w : door.waiter.waited_for) played.only_port &= w == WaitFor::kPort;
  return played;
}

const std::vector<KeysCase>& KeysCases() {
  static const std::vector<KeysCase> cases = {
      {"cursor up", {"\x1b[A"}, "\0"s},
      {"ctrl-right with parameters", {"\x1b[1;5C"}, "\0"s},
      {"a function key with a tilde", {"\x1b[15~"}, "\0"s},
      {"with an intermediate byte", {"\x1b[2 q"}, "\0"s},
      {"F1 as SS3", {"\x1bOP"}, "\0"s},
      {"F1 on the Linux console", {"\x1b[[Ax"}, "\0x"s},
      {"Linux console form broken", {"\x1b[[1"}, "\0" "1"s},
      {"keys around a sequence", {"a\x1b[Bb"}, "a\0b"s},
      {"two arrows in one burst", {"\x1b[A\x1b[D"}, "\0\0"s},
      {"a lone Esc", {"\x1b"}, "\x1b"},
      {"Esc, then its sequence in a later burst", {"\x1b", "[A"}, "\x1b[A"},
      {"Alt-x as Esc and x", {"\x1bx"}, "\0"s},
      {"Alt-h between keys", {"a\x1bhb"}, "a\0b"s},
      {"Alt and a space", {"\x1b "}, "\0"s},
      {"Alt and a CP437 glyph", {"\x1b\x82"}, "\0"s},
      {"Alt and a UTF-8 character", {"\x1b\xC3\xA9x"}, "\0x"s},
      {"Esc and Enter", {"\x1b\r"}, "\x1b\r"},
      {"Esc and Delete", {"\x1b\x7f"}, "\x1b\x7f"},
      {"two Escs", {"\x1b\x1b"}, "\x1b\x1b"},
      {"Esc, then a sequence", {"\x1b\x1b[A"}, "\x1b\0"s},
      {"cut short by the end of the burst", {"\x1b[1;", "5Cz"}, "\0" "5Cz"s},
      {"SS3 cut short", {"\x1bO"}, "\0"s},
      {"broken by Enter", {"\x1b[1\r"}, "\0\r"s},
      {"SS3 broken by a digit", {"\x1bO5"}, "\0" "5"s},
      {"a parameter after an intermediate", {"\x1b[ 1"}, "\0" "1"s},
      {"broken by Esc", {"\x1b[\x1b[A"}, "\0\0"s},
      {"UTF-8 e acute", {"Caf\xC3\xA9!"}, "Caf\x82!"},
      {"UTF-8 sharp s and full block", {"\xC3\x9F\xE2\x96\x88"}, "\xE1\xDB"},
      {"a CP437 caller's own e acute", {"Caf\x82"}, "Caf\x82"},
      {"CP437 box corners", {"\xC9\xCD\xBB"}, "\xC9\xCD\xBB"},
      {"a CP437 lead byte alone", {"\xC3"}, "\xC3"},
      {"a lead byte before ASCII", {"\xC3x"}, "\xC3x"},
      {"cut short by a new sequence", {"\xC3\xC3\xA9"}, "\xC3\x82"},
      {"three bytes cut short by Esc", {"\xE2\x96\x1b[A"}, "\xE2\x96\0"s},
      {"no CP437 form: the euro", {"\xE2\x82\xAC"}, "\xE2\x82\xAC"},
      {"no CP437 form: four bytes", {"\xF0\x9F\x98\x80"}, "\xF0\x9F\x98\x80"},
      {"a control position's glyph", {"\xC2\xA7"}, "\xC2\xA7"},
      {"overlong", {"\xC0\xAF"}, "\xC0\xAF"},
      {"too long to be a key",
       {"\x1b[" + std::string(kLongestKeySequence, '1') + "x"},
       "\0"s + std::string(2, '1') + "x"},
  };
  return cases;
}

TEST(TakeCallerKey, BurstsOfKeys) {
  for (const auto& c : KeysCases()) {
    std::vector<Arrival> arrivals;
    for (const auto& burst : c.bursts) arrivals.push_back({int64_t(arrivals.size()) * 1000, burst});
    const Played played = Play(arrivals);
    EXPECT_EQ(played.keys, c.keys) << c.name;
    // Only a burst that ends inside a sequence, or with its Esc or a UTF-8
    // lead byte, waits.
    const bool may_wait = std::any_of(c.bursts.begin(), c.bursts.end(), [](const std::string& b) {
      return std::any_of(b.begin(), b.end(), [](char k) { return k == '\x1b' || uint8_t(k) >= 0xC0; });
    });
    if (!may_wait) {
      EXPECT_EQ(played.waits, 0) << c.name;
    }
    EXPECT_TRUE(played.only_port) << c.name;
  }
}

// A key split over reads: each byte of a sequence may follow the one before
// by up to 100 ms; a longer gap ends it.
TEST(TakeCallerKey, SplitSequencesByTheirTiming) {
  struct Case { const char* name; std::vector<Arrival> arrivals; std::string keys; };
  const std::vector<Case> cases = {
      {"arrow, rest 60 ms after the Esc", {{0, "\x1b"}, {60, "[A"}, {500, "x"}}, "\0x"s},
      {"rest 100 ms after", {{0, "\x1b"}, {100, "[A"}}, "\0"s},
      {"rest 101 ms after: Esc and text", {{0, "\x1b"}, {101, "[A"}}, "\x1b[A"},
      {"three reads 90 ms apart", {{0, "\x1b"}, {90, "["}, {180, "A"}}, "\0"s},
      {"parameters split", {{0, "\x1b[1;"}, {80, "5C"}, {400, "z"}}, "\0z"s},
      {"SS3 split", {{0, "\x1bO"}, {50, "P"}}, "\0"s},
      {"Linux console F1 split", {{0, "\x1b[["}, {70, "A"}}, "\0"s},
      {"cut short by a long gap", {{0, "\x1b["}, {250, "A"}}, "\0A"s},
      {"Alt-x split", {{0, "\x1b"}, {30, "x"}}, "\0"s},
      {"Esc, a letter after the gap", {{0, "\x1b"}, {101, "x"}}, "\x1bx"},
      {"UTF-8 split", {{0, "Caf\xC3"}, {60, "\xA9"}}, "Caf\x82"},
      {"three reads of UTF-8 90 ms apart", {{0, "\xE2"}, {90, "\x96"}, {180, "\x88"}}, "\xDB"},
      {"UTF-8 cut short by a long gap", {{0, "\xC3"}, {101, "\xA9"}}, "\xC3\xA9"},
      {"three bytes cut short", {{0, "\xE2\x96"}, {250, "\x88"}}, "\xE2\x96\x88"},
      {"lone Esc, then typing", {{0, "\x1b"}, {300, "hi"}}, "\x1bhi"},
  };
  for (const auto& c : cases) EXPECT_EQ(Play(c.arrivals).keys, c.keys) << c.name;
}

// A UTF-8 line hands out CP437 already: its bytes are never joined again
// ("├⌐" stays two characters), and the Alt key is the same.
TEST(TakeCallerKey, AUtf8LineIsTakenAsItDecodes) {
  EXPECT_EQ(Play({{0, "\xC3\xA9"}}, true).keys, "\xC3\xA9");
  EXPECT_EQ(Play({{0, "\x1bh"}}, true).keys, "\0"s);
}

// A lone Esc (or UTF-8 lead byte) is handed on once the gap has passed, not
// before, and a gap ends early when the caller is gone or the run must end.
TEST(TakeCallerKey, ALoneEscOrLeadByteWaitsOutTheGapOnly) {
  TestDoor door;
  door.waiter.steps = {testing::FakeWaiter::kTimesOut, testing::FakeWaiter::kTimesOut, testing::FakeWaiter::kTimesOut};
  door.waiter.clock = &door.clock;
  door.port->Feed("\x1b");
  EXPECT_EQ(TakeCallerKey(door.ctx), 0x1b);
  EXPECT_EQ(door.clock.now_ms, 100);
  // A CP437 caller's byte that could start a UTF-8 character waits the same.
  door.port->Feed("\xC3");
  EXPECT_EQ(TakeCallerKey(door.ctx), 0xC3);
  EXPECT_EQ(door.clock.now_ms, 200);
  for (const bool lost : {true, false}) {
    TestDoor gone;
    gone.port->Feed("\x1b");
    if (lost) gone.port->carrier = false;
    else gone.waiter.terminate = true;
    EXPECT_EQ(TakeCallerKey(gone.ctx), 0x1b);
    EXPECT_EQ(gone.waiter.waits, 0) << (lost ? "carrier lost" : "termination");
  }
}

}  // namespace
}  // namespace parlance
