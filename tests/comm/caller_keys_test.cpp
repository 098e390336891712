// The caller's keys as bytes arriving on a fake port at given times:
// terminal key sequences taken whole as no key, also when split over reads
// close together, a lone Esc kept, and a byte read while looking handed out
// as the next key.
#include "comm/caller_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/caller_line.h"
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
Played Play(const std::vector<Arrival>& arrivals) {
  TestDoor door;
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
      {"Esc and a letter", {"\x1bx"}, "\x1bx"},
      {"Esc and Enter", {"\x1b\r"}, "\x1b\r"},
      {"Esc, then a sequence", {"\x1b\x1b[A"}, "\x1b\0"s},
      {"cut short by the end of the burst", {"\x1b[1;", "5Cz"}, "\0" "5Cz"s},
      {"SS3 cut short", {"\x1bO"}, "\0"s},
      {"broken by Enter", {"\x1b[1\r"}, "\0\r"s},
      {"SS3 broken by a digit", {"\x1bO5"}, "\0" "5"s},
      {"a parameter after an intermediate", {"\x1b[ 1"}, "\0" "1"s},
      {"broken by Esc", {"\x1b[\x1b[A"}, "\0\0"s},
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
    // Only a burst that ends inside a sequence, or with its Esc, waits.
    const bool esc = std::any_of(c.bursts.begin(), c.bursts.end(),
                                 [](const std::string& b) { return b.find('\x1b') != std::string::npos; });
    if (!esc) {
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
      {"Esc, a letter soon after", {{0, "\x1b"}, {30, "x"}}, "\x1bx"},
      {"lone Esc, then typing", {{0, "\x1b"}, {300, "hi"}}, "\x1bhi"},
  };
  for (const auto& c : cases) EXPECT_EQ(Play(c.arrivals).keys, c.keys) << c.name;
}

// A lone Esc is handed on once the gap has passed, not before, and a gap
// ends early when the caller is gone or the run must end.
TEST(TakeCallerKey, ALoneEscWaitsOutTheGapOnly) {
  TestDoor door;
  door.waiter.steps = {testing::FakeWaiter::kTimesOut, testing::FakeWaiter::kTimesOut, testing::FakeWaiter::kTimesOut};
  door.waiter.clock = &door.clock;
  door.port->Feed("\x1b");
  EXPECT_EQ(TakeCallerKey(door.ctx), 0x1b);
  EXPECT_EQ(door.clock.now_ms, 100);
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
