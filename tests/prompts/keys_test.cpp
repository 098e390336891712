// Key input from both sides and the Enter and More prompts, on a fake door.
#include "prompts/keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::TestDoor;

const std::string kErase25 = "\r" + std::string(25, ' ') + "\r";
const std::string kErase27 = "\r" + std::string(27, ' ') + "\r";

TEST(DoorGetKey, LocalKeyGoesFirstAndTheCallersWaits) {
  TestDoor door;
  door.keyboard.Type("a");
  door.port->Feed("b");
  EXPECT_EQ(DoorGetKey(door.ctx), 'a');
  EXPECT_EQ(door.port->rx.size(), 1u);
  EXPECT_EQ(DoorGetKey(door.ctx), 'b');
  EXPECT_EQ(door.waiter.waits, 0);
}

TEST(DoorGetKey, ExtendedKeyComesAsZeroThenScanCode) {
  TestDoor door;
  door.keyboard.Extended(68);
  EXPECT_EQ(DoorGetKey(door.ctx), 0);
  EXPECT_EQ(DoorGetKey(door.ctx), 68);
  EXPECT_TRUE(door.ctx.caller.Online);
}

TEST(DoorGetKey, LocalModeReadsAndDropsCallerBytes) {
  TestDoor door;
  door.ctx.caller.LocalMode = true;
  door.port->Feed("xy");
  EXPECT_EQ(DoorGetKey(door.ctx), 0);
  EXPECT_EQ(DoorGetKey(door.ctx), 0);
  EXPECT_TRUE(door.port->rx.empty());
  door.keyboard.Type("k");
  EXPECT_EQ(DoorGetKey(door.ctx), 'k');
}

// Each empty look blocks once in the waiter; the carrier is looked at before
// every wait, so the timeout is the carrier-poll interval on this port.
TEST(DoorGetKey, BlocksInTheWaiterBetweenLooks) {
  TestDoor door;
  door.waiter.steps = {[] {}, [] {}, [&] { door.port->Feed("z"); }};
  EXPECT_EQ(DoorGetKey(door.ctx), 'z');
  EXPECT_EQ(door.waiter.waits, 3);
  EXPECT_EQ(door.waiter.timeouts, std::vector<int>(3, kCarrierPollMs));
  EXPECT_GE(door.port->carrier_queries, 3);
  EXPECT_EQ(door.waiter.stalled, 0);
}

TEST(DoorGetKey, WaitsWithoutTimeoutWhenNothingNeedsLookingAt) {
  TestDoor door;
  door.ctx.caller.LocalMode = true;
  door.ctx.SetPort(nullptr);  // no line in local mode
  door.waiter.steps = {[&] { door.keyboard.Type("q"); }};
  EXPECT_EQ(DoorGetKey(door.ctx), 'q');
  EXPECT_EQ(door.waiter.timeouts, std::vector<int>{-1});
}

TEST(DoorGetKey, CarrierLossGivesZeroAndHangsUp) {
  TestDoor door;
  door.waiter.steps = {[&] { door.port->carrier = false; }};
  EXPECT_EQ(DoorGetKey(door.ctx), 0);
  EXPECT_FALSE(door.ctx.caller.Online);
  EXPECT_EQ(door.port->dtr, (std::vector<bool>{false, true}));
  EXPECT_EQ(door.waiter.waits, 1);
  EXPECT_EQ(door.waiter.stalled, 0);
  // Once gone, a key waiting does not count.
  door.keyboard.Type("a");
  EXPECT_EQ(DoorGetKey(door.ctx), 0);
}

// A caller who keeps sending, or an operator who keeps typing, never holds
// off a termination: it is looked at before any key is taken.
TEST(DoorGetKey, TerminationEndsItWhileKeysKeepComing) {
  for (bool local_key : {false, true}) {
    TestDoor door;
    door.port->Feed(std::string(4096, 'x'));
    if (local_key) door.keyboard.Type("k");
    door.waiter.terminate = true;
    EXPECT_EQ(DoorGetKey(door.ctx), 0) << local_key;
    EXPECT_FALSE(door.ctx.caller.Online) << local_key;
    EXPECT_EQ(door.port->rx.size(), 4096u) << "no byte taken";
    EXPECT_EQ(door.waiter.waits, 0);
    EXPECT_TRUE(door.port->dtr.empty()) << "termination is no hang-up";
  }
}

struct MoreCase {
  const char* name;
  bool avatar;
  bool allow_no;
  std::function<void(TestDoor&)> input;  // before the prompt; nothing more arrives
  MoreResult result;
  std::string sent;
};

TEST(MorePrompt, AnswersAndTheirEcho) {
  const auto type = [](const char* keys) {
    return [keys](TestDoor& d) { d.keyboard.Type(keys); };
  };
  const std::vector<MoreCase> cases = {
      {"Y", false, true, type("Y"), MoreYes, "More [Y/n/c] ? Yes" + kErase25},
      {"y", false, true, type("y"), MoreYes, "More [Y/n/c] ? Yes" + kErase25},
      {"Enter is Yes", false, true, type("\r"), MoreYes, "More [Y/n/c] ? Yes" + kErase25},
      {"n", false, true, type("n"), MoreNo, "More [Y/n/c] ? No" + kErase25},
      {"N", false, true, type("N"), MoreNo, "More [Y/n/c] ? No" + kErase25},
      {"c", false, true, type("c"), MoreContinuous, "More [Y/n/c] ? Continuous" + kErase25},
      {"other keys ignored", false, true, type("x 7C"), MoreContinuous,
       "More [Y/n/c] ? Continuous" + kErase25},
      {"no N when not allowed", false, false, type("nNy"), MoreYes,
       "More [Y/c] ? Yes" + kErase25},
      {"F9 is 0 then 67, a C", false, true, [](TestDoor& d) { d.keyboard.Extended(67); },
       MoreContinuous, "More [Y/n/c] ? Continuous" + kErase25},
      {"caller answers", false, true, [](TestDoor& d) { d.port->Feed("n"); }, MoreNo,
       "More [Y/n/c] ? No" + kErase25},
      // The erase still runs (on the local screen; the caller is gone).
      {"carrier drop: Yes", false, true, [](TestDoor&) {}, MoreYes, "More [Y/n/c] ? "},
      {"carrier drop after ignored keys", false, false, type("n"), MoreYes, "More [Y/c] ? "},
      {"Avatar erase is a repeat code", true, true, type("y"), MoreYes,
       "More [Y/n/c] ? Yes\r\x19 \x19\r"},
  };
  for (const auto& c : cases) {
    TestDoor door;
    c.avatar ? door.Avatar() : door.Plain();
    c.input(door);
    EXPECT_EQ(MorePrompt(door.ctx, c.allow_no), c.result) << c.name;
    EXPECT_EQ(door.port->sent, c.sent) << c.name;
    EXPECT_EQ(door.Row(1).substr(0, 25), std::string(25, ' ')) << c.name;
    EXPECT_EQ(door.ctx.console.WhereX(), 1) << c.name;
    EXPECT_EQ(door.ctx.console.WhereY(), 1) << c.name;
  }
}

TEST(PressEnterPrompt, WaitsForEnterThenErases) {
  struct Case {
    const char* name;
    bool ansi;
    std::function<void(TestDoor&)> input;
    std::string sent;
  };
  const std::string prompt = " Press <Enter> To Continue ";
  const std::vector<Case> cases = {
      {"plain, keys before Enter ignored", false,
       [](TestDoor& d) { d.keyboard.Type("ab \x1b\r"); }, prompt + kErase27},
      {"ANSI colours", true, [](TestDoor& d) { d.keyboard.Type("\r"); },
       "\x1b[0;30;47m" + prompt + "\x1b[1;36;44m" + kErase27},
      {"the caller's Enter", false, [](TestDoor& d) { d.port->Feed("\r"); }, prompt + kErase27},
      {"carrier drop writes nothing more", true, [](TestDoor&) {}, "\x1b[0;30;47m" + prompt},
  };
  for (const auto& c : cases) {
    TestDoor door;
    c.ansi ? door.Ansi() : door.Plain();
    // Configured defaults unlike light grey on black, so restoring them shows.
    door.ctx.cfg.DefaultFg = 11;
    door.ctx.cfg.DefaultBg = 1;
    c.input(door);
    PressEnterPrompt(door.ctx);
    EXPECT_EQ(door.port->sent, c.sent) << c.name;
    const bool erased = door.ctx.caller.Online;
    EXPECT_EQ(door.Row(1).substr(0, prompt.size()),
              erased ? std::string(prompt.size(), ' ') : prompt) << c.name;
  }
}

TEST(PressEnterPrompt, ExtraKeysStayForTheNextReader) {
  TestDoor door;
  door.Plain();
  door.keyboard.Type("\rq");
  PressEnterPrompt(door.ctx);
  EXPECT_EQ(DoorGetKey(door.ctx), 'q');
}

}  // namespace
}  // namespace parlance

namespace parlance::testing {
namespace {

// Output is flushed whenever the door takes a key, so an echo goes out at
// once even while keys keep coming and the door never has to wait; when it
// waits, the wait's own flush is the one.
TEST(DoorGetKey, FlushesQueuedOutputFirst) {
  TestDoor door;
  door.port->Feed("k");
  EXPECT_EQ(DoorGetKey(door.ctx), 'k');
  EXPECT_EQ(door.port->flushes, 1);
  int flushes_at_wait = -1;
  door.waiter.steps.push_back([&door, &flushes_at_wait] {
    flushes_at_wait = door.port->flushes;
    door.port->Feed("j");
  });
  EXPECT_EQ(DoorGetKey(door.ctx), 'j');
  EXPECT_EQ(flushes_at_wait, 2) << "flushed before the wait";
  EXPECT_EQ(door.port->flushes, 2) << "and not again for the key the wait brought";
}

}  // namespace
}  // namespace parlance::testing
