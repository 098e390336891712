// A long prepared screen to a caller on a socket and on a serial line (a
// pty): everything arrives, in order, and the operator's screen ends up
// showing what the caller's does.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/e2e/harness.h"
#include "tests/e2e/screen_compare.h"

namespace e2e {
namespace {

constexpr std::string_view kEndMarker = "END OF SCREEN 7f3a";

// About 100 KB of coloured lines, each numbered, with screen pauses off;
// plain ASCII, since the caller's screen model reads bytes, not CP437 glyphs.
std::string HundredKilobyteScreen() {
  std::string s = "\x05";
  char line[128];
  for (int i = 0; s.size() < 100 * 1024; ++i) {
    std::snprintf(line, sizeof line, "\x1b[1;%d;40mScreen line %05d #=-. ..........................\r\n",
                  31 + i % 7, i);
    s += line;
  }
  return s + "\x1b[0;37;40m" + std::string(kEndMarker);
}

// Rows 4 to 24, on a caller's terminal of 24 rows like the operator's
// window: the page notice covers rows 1 to 3 of the operator's screen only,
// and row 25 is the operator's status line.
// Each side reads its own line at its own pace, so the two may be a few
// bytes apart for a moment: waits until they agree, then reports the rows
// that still differ.
std::string RowsApart(const std::string& received, const VtScreen& operator_screen) {
  CallerScreen caller(received, 24);
  std::string diff;
  for (int row = 3; row < 24; ++row) {
    if (caller.screen().Row(row) != operator_screen.Row(row))
      diff += "row " + std::to_string(row + 1) + ": caller \"" + caller.screen().Row(row) + "\", operator \"" +
              operator_screen.Row(row) + "\"\n";
  }
  return diff;
}

void ExpectSameRows(Pump& pump, const std::string& received, const VtScreen& operator_screen) {
  std::string diff;
  pump.Until([&] { return (diff = RowsApart(received, operator_screen)).empty(); });
  EXPECT_EQ(diff, "");
}

TEST(LongScreen, ReachesATelnetCallerWholeAndBothScreensAgree) {
  Pump pump;
  TempDir dir;
  WriteConfigWithinHours(dir);
  dir.Write("PAGE.ANS", HundredKilobyteScreen());
  const uint16_t port = FreeLoopbackPort();
  Door door(pump, dir, {"/P1", "/A1", "/NJohn", "Smith!"},
            {{"PARLANCE_COM1", "listen:127.0.0.1:" + std::to_string(port)}});
  TelnetClient client(pump);
  ASSERT_TRUE(client.Connect(port, kTimeout, [&] { return door.finished(); })) << door.Dump();
  ASSERT_TRUE(client.WaitForData(kReasonPrompt)) << door.Dump();
  client.SendData("Long one\r");
  ASSERT_TRUE(client.WaitForData(kEndMarker)) << door.Dump();
  ASSERT_TRUE(door.WaitForText(kEndMarker)) << door.Dump();
  EXPECT_NE(client.data().find("Screen line 00000"), std::string::npos);
  EXPECT_NE(client.data().find("Screen line 01000"), std::string::npos);
  ExpectSameRows(pump, client.data(), door.screen());
  client.SendData("\x0b");  // Ctrl-K gives up the page
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
}

TEST(LongScreen, ReachesAPtyCallerWholeAndBothScreensAgree) {
  Pump pump;
  TempDir dir;
  WriteConfigWithinHours(dir);
  dir.Write("PAGE.ANS", HundredKilobyteScreen());
  CallerLine caller(pump);
  Door door(pump, dir, {"/P1", "/A1", "/NJohn", "Smith!"}, {{"PARLANCE_COM1", caller.path()}});
  ASSERT_TRUE(caller.WaitForText(kReasonPrompt)) << door.Dump();
  caller.Type("Long one\r");
  ASSERT_TRUE(caller.WaitForBytes(kEndMarker)) << door.Dump();
  ASSERT_TRUE(door.WaitForText(kEndMarker)) << door.Dump();
  EXPECT_NE(caller.received().find("Screen line 01000"), std::string::npos);
  ExpectSameRows(pump, caller.received(), door.screen());
  caller.Type("\x0b");
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
}

}  // namespace
}  // namespace e2e
