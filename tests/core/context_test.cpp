// The door context's waits: what the waiter is asked to watch and for how
// long, and time passing on the fake clock while nothing arrives.
#include "core/context.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::FakeWaiter;
using testing::TestDoor;

// The carrier-poll interval bounds a wait only where the line is waited on
// and its loss would not wake the wait by itself; a line that takes nothing
// bounds it by what is left of its stall limit.
TEST(WaitForInput, BlocksAtMostTheLimitAndPollsTheCarrierOnlyWhereItMust) {
  struct Case {
    const char* name;
    WaitFor what;
    bool line_polled;  // a FakePort wants its carrier looked at; no line does not
    int max_block_ms;
    int timeout;
    int stall_left = -1;  // the line took nothing, and counts as lost in this long
  };
  const Case cases[] = {
      {"both, no limit", WaitFor::kBoth, true, -1, kCarrierPollMs},
      {"both, short limit", WaitFor::kBoth, true, 100, 100},
      {"both, long limit", WaitFor::kBoth, true, 60000, kCarrierPollMs},
      {"port, no limit", WaitFor::kPort, true, -1, kCarrierPollMs},
      {"keyboard, no limit", WaitFor::kKeyboard, true, -1, -1},
      {"keyboard, until the next minute", WaitFor::kKeyboard, true, 53000, 53000},
      {"no line, no limit", WaitFor::kBoth, false, -1, -1},
      {"no line, limit", WaitFor::kBoth, false, 5000, 5000},
      {"stalled line, no limit", WaitFor::kBoth, true, -1, 40, 40},
      {"stalled line, a shorter limit", WaitFor::kBoth, true, 30, 30, 40},
      {"stalled line, keyboard only", WaitFor::kKeyboard, true, -1, 700, 700},
  };
  for (const Case& c : cases) {
    TestDoor door;
    door.port->stall_left_ms = c.stall_left;
    if (!c.line_polled) door.ctx.SetPort(nullptr);
    door.waiter.steps = {[] {}};
    door.ctx.WaitForInput(c.what, c.max_block_ms);
    EXPECT_EQ(door.waiter.timeouts, std::vector<int>{c.timeout}) << c.name;
    EXPECT_EQ(door.waiter.waited_for, std::vector<WaitFor>{c.what}) << c.name;
    EXPECT_EQ(door.display.presents, 1) << c.name << ": the screen is shown before the wait";
  }
}

// Clock-driven code is tested without sleeping: a wait that nothing ends
// early lasts its whole timeout on the fake clock.
TEST(WaitForInput, AWaitThatTimesOutMovesTheFakeClockOn) {
  TestDoor door;
  door.ctx.SetPort(nullptr);
  door.waiter.steps = {FakeWaiter::kTimesOut, [] {}, FakeWaiter::kTimesOut};
  door.ctx.WaitForInput(WaitFor::kKeyboard, 53000);
  EXPECT_EQ(door.clock.now_ms, 53000);
  EXPECT_EQ(door.clock.Now().second, 53);
  door.ctx.WaitForInput(WaitFor::kKeyboard, 60000);  // a key came at once
  EXPECT_EQ(door.clock.now_ms, 53000);
  door.ctx.WaitForInput(WaitFor::kKeyboard, 60000);
  EXPECT_EQ(door.clock.now_ms, 113000);
  EXPECT_EQ(door.waiter.stalled, 0);
  EXPECT_FALSE(door.waiter.terminate);

  // Nothing scripted: the wait times out and the run is told to end.
  door.ctx.WaitForInput(WaitFor::kKeyboard, 1000);
  EXPECT_EQ(door.clock.now_ms, 114000);
  EXPECT_EQ(door.waiter.stalled, 1);
  EXPECT_TRUE(door.waiter.terminate);
}

TEST(Delay, ShowsTheScreenThenSleeps) {
  TestDoor door;
  door.ctx.Delay(650);
  EXPECT_EQ(door.display.presents, 1);
  EXPECT_EQ(door.clock.slept_ms, 650);
}

// A caller who reads slowly stalls the line at every run of long output:
// the operator's screen follows at the output's pace, not once a stall.
// While the line is behind long output, at that output's slower pace.
TEST(BlockedWrite, TheScreenFollowsAStalledLineAtTheOutputsPace) {
  for (bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "behind" : "keeping up");
    TestDoor door;
    ASSERT_TRUE(door.port->blocked_write);
    door.port->behind = behind;
    const int64_t pace = behind ? kPresentBehindMs : kPresentEveryMs;
    const struct {
      int64_t after_ms;  // on the clock since the last step
      int stalls;
      int presents;      // in all, after them
    } steps[] = {{0, 1, 1}, {0, 50, 1}, {pace - 1, 10, 1}, {1, 1, 2}, {pace * 3, 5, 3}};
    for (const auto& s : steps) {
      door.clock.now_ms += s.after_ms;
      for (int i = 0; i < s.stalls; ++i) door.port->blocked_write();
      EXPECT_EQ(door.display.presents, s.presents) << door.clock.now_ms;
    }
  }
}

TEST(WindowStack, EachFrameOfAnExplodingWindowIsShown) {
  TestDoor door;
  door.ctx.windows.OpenWindow(4, 2, 77, 6, 15, 1, 1, true, true, "");
  EXPECT_EQ(door.display.presents, 9);
  EXPECT_EQ(door.clock.slept_ms, 0) << "no delay between frames";
  door.ctx.windows.OpenWindow(10, 10, 20, 14, 15, 1, 1, false, false, "");
  EXPECT_EQ(door.display.presents, 9) << "a plain window is shown at the next wait";
}

}  // namespace
}  // namespace parlance
