// The caller's line over a fake port: opening and speed,
// hang-up timing, remote-offline and the carrier watchdog.
#include "comm/caller_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::FakePort;
using testing::TestDoor;

// Tests the caller's line from opening to hang-up over a fake port, with time taken from a fake
// clock. FossilInit asks the port factory for a port and puts it into the context, and the other
// calls then work on that port. CheckCarrier combines the caller's mode, the carrier and the
// termination request: a lost carrier goes through the same 1500 ms DTR drop as FossilHangUp,
// while termination only takes the caller offline. Since the clock just adds up the sleeps, the
// tests can check durations without real waiting.
TEST(FossilSetBaud, LineGetsTheCallersRealSpeed) {
  struct Case { uint16_t baud; uint16_t line; };
  const std::vector<Case> cases = {
      {300, 300}, {2400, 2400}, {19200, 19200}, {38400, 38400}, {110, 110}, {57600, 57600},
  };
  for (const auto& c : cases) {
    TestDoor door;
    FossilSetBaud(door.ctx, c.baud);
    EXPECT_EQ(door.port->bauds, std::vector<uint16_t>{c.line}) << c.baud;
  }
  // Speed 0 leaves the line's speed alone: the port gets no call at all, not a call with 0.
  TestDoor unset;
  FossilSetBaud(unset.ctx, 0);
  EXPECT_TRUE(unset.port->bauds.empty());
}

TEST(FossilInit, OpensThePortForPortNumber) {
  TestDoor door;
  door.ctx.vars.PortNumber = 1;
  door.ctx.vars.DropFileLine = "fd:5";
  ASSERT_TRUE(FossilInit(door.ctx));
  // Stops the test here if no port was opened, because the checks below dereference this pointer.
  ASSERT_NE(door.ports.port, nullptr);
  EXPECT_EQ(door.ports.opened, std::vector<uint16_t>{1});
  EXPECT_EQ(door.ports.named_lines, std::vector<std::string>{"fd:5"});
  // The context now works on the factory's port and no longer on the one TestDoor began with.
  EXPECT_EQ(&door.ctx.port(), door.ports.port);
  EXPECT_EQ(door.ports.port->inits, 1);
  FossilDeinit(door.ctx);
  EXPECT_EQ(door.ports.port->deinits, 1);
}

TEST(FossilInit, NoPortOrFailedInitMeansNoDriver) {
  TestDoor missing;
  missing.ports.fail = true;
  EXPECT_FALSE(FossilInit(missing.ctx));
  EXPECT_EQ(&missing.ctx.port(), missing.port);  // the old port stays

  TestDoor refused;
  // Hands out a port that exists but fails its own init, the second way for FossilInit to fail.
  struct Refusing : PortFactory {
    std::unique_ptr<Port> Open(uint16_t) override {
      auto p = std::make_unique<FakePort>();
      p->init_ok = false;
      return p;
    }
  } refusing;
  // A context of its own over the same fakes, so that only the port factory differs.
  DoorContext ctx(Platform{refused.clock, refused.keyboard, refused.display, refused.speaker,
                           refused.waiter, refusing});
  EXPECT_FALSE(FossilInit(ctx));
  EXPECT_FALSE(ctx.port().Carrier());  // still the empty port
}

TEST(FossilHangUp, DropsDtrFor1500Ms) {
  TestDoor door;
  FossilHangUp(door.ctx);
  // DTR has to come up again after the drop; the order of the two entries is part of the check.
  EXPECT_EQ(door.port->dtr, (std::vector<bool>{false, true}));
  EXPECT_EQ(door.clock.slept_ms, 1500);
}

TEST(RemoteOffline, LocalModeOrNoCarrier) {
  struct Case { bool local; bool carrier; bool offline; };
  const std::vector<Case> cases = {
      {false, true, false}, {false, false, true}, {true, true, true}, {true, false, true},
  };
  for (const auto& c : cases) {
    TestDoor door;
    door.ctx.caller.LocalMode = c.local;
    door.port->carrier = c.carrier;
    EXPECT_EQ(RemoteOffline(door.ctx), c.offline) << c.local << c.carrier;
  }
}

TEST(CheckCarrier, CarrierPresentOrLocalModeChangesNothing) {
  for (bool local : {false, true}) {
    TestDoor door;
    door.ctx.caller.LocalMode = local;
    // Local mode is tried without a carrier, as that is the case a remote caller would be hung up
    // for.
    door.port->carrier = local ? false : true;
    CheckCarrier(door.ctx);
    EXPECT_TRUE(door.ctx.caller.Online) << local;
    EXPECT_TRUE(door.port->dtr.empty()) << local;
    EXPECT_EQ(door.clock.slept_ms, 0) << local;
  }
}

TEST(CheckCarrier, LostCarrierHangsUpEveryTime) {
  TestDoor door;
  door.port->carrier = false;
  CheckCarrier(door.ctx);
  EXPECT_FALSE(door.ctx.caller.Online);
  EXPECT_EQ(door.clock.slept_ms, 1500);
  // Being offline already does not skip the hang-up, so the second check adds another 1500 ms and
  // another DTR pair.
  CheckCarrier(door.ctx);
  EXPECT_EQ(door.port->dtr, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(door.clock.slept_ms, 3000);
}

TEST(CheckCarrier, TerminationEndsTheRunWithoutHangUp) {
  for (bool local : {false, true}) {
    TestDoor door;
    door.ctx.caller.LocalMode = local;
    door.waiter.terminate = true;
    CheckCarrier(door.ctx);
    // Local mode shields the run from a missing carrier but not from termination.
    EXPECT_FALSE(door.ctx.caller.Online) << local;
    EXPECT_TRUE(door.port->dtr.empty()) << local;
  }
}

TEST(FossilReceive, WaitsForAByteOrGivesUpWhenTheCallerLeaves) {
  TestDoor door;
  door.waiter.steps.push_back([&] { door.port->Feed("x"); });
  EXPECT_EQ(FossilReceive(door.ctx), 'x');
  EXPECT_EQ(door.waiter.waits, 1);
  EXPECT_EQ(door.waiter.waited_for, std::vector<WaitFor>{WaitFor::kPort}) << "keys stay queued";

  // Nothing more arrives: the stalled wait drops the carrier and the
  // receive ends instead of waiting for ever.
  EXPECT_EQ(FossilReceive(door.ctx), 0);
  EXPECT_EQ(door.waiter.stalled, 1);
}

}  // namespace
}  // namespace parlance
