// A CP437 run under a BBS that converts only the door's output to UTF-8:
// its UTF-8 callers type é as C3 A9, its CP437 callers as 0x82, and both
// reach the usage log and CHAT.LOG as 0x82, echoed as 0x82 for the BBS to
// convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

const std::string kCp437Reason = "Caf\x82 au lait";

// How often `what` occurs in `text`.
std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(TypedUtf8, BothCallersReasonsReachTheLogAsCp437) {
  struct Visit {
    const char* who;
    std::vector<std::string> writes;  // each its own write, the next 40 ms later
  };
  const std::vector<Visit> visits = {
      {"UTF-8 caller", {"Caf\xC3\xA9 au lait"}},
      {"UTF-8 caller on a link that splits the character", {"Caf\xC3", "\xA9 au lait"}},
      {"CP437 caller", {kCp437Reason}},
  };
  Pump pump;
  TempDir dir;
  WriteConfigWithinHours(dir);
  dir.Write("PAGE.RA", "WAIT 20\r\n");
  for (const Visit& visit : visits) {
    SCOPED_TRACE(visit.who);
    const uint16_t port = FreeLoopbackPort();
    Door door(pump, dir, {"/P1", "/NJohn", "Smith!", "/A1"}, {{"PARLANCE_COM1", "listen:127.0.0.1:" + std::to_string(port)}});
    TelnetClient client(pump);
    ASSERT_TRUE(client.Connect(port, kTimeout, [&] { return door.finished(); })) << door.Dump();
    ASSERT_TRUE(ReachReasonPrompt(pump, client.screen(), door));
    const std::size_t from = client.data().size();
    for (const std::string& write : visit.writes) {
      // The gap under test, not a wait for the door: nothing is to happen in it.
      if (&write != &visit.writes.front()) {
        EXPECT_FALSE(pump.Until([&] { return door.finished(); }, Duration(40)));
      }
      client.SendData(write);
    }
    client.SendData("\r");
    ASSERT_TRUE(door.WaitForText("Reason: Café au lait")) << door.Dump();
    ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
    // The echo is the CP437 byte, never the caller's own bytes back.
    const std::string echo = client.data().substr(from);
    EXPECT_NE(echo.find("f\x82"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("\xC3"), std::string::npos) << echo;
  }
  const std::string log = dir.Read("PARLANCE.LOG").value_or("");
  EXPECT_EQ(Count(log, "Reason: " + kCp437Reason + "\r\n"), 3u) << log;
  EXPECT_EQ(Count(log, "\xC3"), 0u) << log;
}

TEST(TypedUtf8, BothFormsReachTheChatLogAsCp437) {
  Pump pump;
  TempDir dir;
  CallerLine caller(pump);
  Door door(pump, dir, {"/P1", "/NJohn", "Smith!", "/A1", "/S38400", "/B"}, {{"PARLANCE_COM1", caller.path()}});
  ASSERT_TRUE(caller.WaitForText("Remote User: John Smith")) << door.Dump();
  door.Type(keys::Alt('l'));
  ASSERT_TRUE(door.WaitForText("Log: ON")) << door.Dump();
  const std::size_t from = caller.received().size();
  caller.Type("utf8 Caf\xC3\xA9 \xE2\x96\x88\r");
  ASSERT_TRUE(door.WaitForText("utf8 Café █")) << door.Dump();
  caller.Type("cp437 Caf\x82 \xDB\r");
  ASSERT_TRUE(door.WaitForText("cp437 Café █")) << door.Dump();
  ASSERT_TRUE(caller.WaitForBytes("cp437 Caf\x82 \xDB")) << caller.received().substr(from);
  EXPECT_NE(caller.received().find("utf8 Caf\x82 \xDB", from), std::string::npos) << caller.received().substr(from);
  door.Type("\x1b");
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  const auto log = CrlfLines(dir.Read("CHAT.LOG").value_or(""));
  EXPECT_NE(std::find(log.begin(), log.end(), "JS> utf8 Caf\x82 \xDB"), log.end()) << dir.Read("CHAT.LOG").value_or("");
  EXPECT_NE(std::find(log.begin(), log.end(), "JS> cp437 Caf\x82 \xDB"), log.end()) << dir.Read("CHAT.LOG").value_or("");
}

}  // namespace
}  // namespace e2e
