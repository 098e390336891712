// The operator's terminal stops reading in the split-screen chat (a frozen
// SSH session to the sysop's seat, a hung emulator): the caller's echo
// keeps coming, termination is acted on at once, and once the terminal
// reads again it shows the picture as it stands.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/screen_compare.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Sanitizers slow the door's start-up and its exit; the bound on
// termination holds for the door's own work.
#if defined(__SANITIZE_ADDRESS__)
constexpr Duration kTerminationBound{400};
#else
constexpr Duration kTerminationBound{100};
#endif

// Keystrokes one at a time, each waited for until its echo comes, so that
// each makes a picture of its own for the operator: true when every echo
// came.
::testing::AssertionResult TypeKeys(Pump& pump, CallerLine& caller, int count) {
  for (int i = 0; i < count; ++i) {
    const std::size_t before = caller.received().size();
    caller.Type(std::string(1, char('a' + i % 26)));
    if (!pump.Until([&] { return caller.received().size() > before; }))
      return ::testing::AssertionFailure() << "no echo of keystroke " << i;
  }
  return ::testing::AssertionSuccess();
}

TEST(StalledTerminalE2e, TheCallerAndTerminationGoOnAndTheTerminalCatchesUp) {
  Pump pump;
  TempDir dir;
  CallerLine caller{pump};
  Door door(pump, dir, {"/P1", "/NJohn", "Smith!", "/A1", "/S38400", "/B"}, {{"PARLANCE_COM1", caller.path()}});
  ASSERT_TRUE(caller.WaitForText("Remote User: John Smith")) << door.Dump();
  ASSERT_TRUE(door.WaitForText("Remote User: John Smith")) << door.Dump();

  // 3,000 keystrokes while the terminal takes nothing: far more than the
  // pty holds of the operator's pictures.
  door.StopReading(true);
  ASSERT_TRUE(TypeKeys(pump, caller, 3000)) << caller.screen().Dump();

  // Read again, the terminal shows what the caller sees.
  door.StopReading(false);
  std::string diff;
  pump.Until([&] {
    CallerScreen shown(caller.received(), 24);
    diff = CompareRows(shown.screen(), door.screen(), 24);
    return diff.empty();
  });
  EXPECT_EQ(diff, "") << door.Dump();

  // Stalled again, termination ends the run at once.
  door.StopReading(true);
  ASSERT_TRUE(TypeKeys(pump, caller, 1000)) << caller.screen().Dump();
  const auto sent = Clock::now();
  door.Signal(SIGTERM);
  ASSERT_TRUE(pump.Until([&] { return door.exit_code().has_value(); }, kTimeout)) << door.Dump();
  EXPECT_LT(Clock::now() - sent, kTerminationBound);
  door.StopReading(false);
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
}

}  // namespace
}  // namespace e2e
