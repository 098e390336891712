// Paging end to end: a telnet caller's page refused by the operator and one
// abandoned by the caller, with the usage log checked line by line; a run out
// of paging hours; and a page tune rendered to WAV and measured with sox.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "core/config.h"
#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"
#include "tests/platform/sox_peak.h"

namespace e2e {
namespace {

using parlance::testing::HaveSox;
using parlance::testing::SoxPeakHz;

// The local time so many minutes from now, as HH:MM.
std::string ClockIn(int minutes) {
  std::time_t t = std::time(nullptr) + std::time_t(minutes) * 60;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buf;
}

// The default configuration with the given paging window.
void WriteConfig(const TempDir& dir, const std::string& start, const std::string& end) {
  parlance::ConfigRecord cfg;
  parlance::SetConfigDefaults(cfg);
  cfg.PageStart = start;
  cfg.PageEnd = end;
  auto bytes = parlance::SerializeConfig(cfg);
  dir.Write("PARLANCE.CFG", std::string(bytes.begin(), bytes.end()));
}

// Half a minute of short pauses, so keys are looked at every fifth of a second.
std::string LongTune() {
  std::string t = "; a quiet tune for the tests\r\n";
  for (int i = 0; i < 150; ++i) t += "WAIT 20\r\n";
  return t;
}

constexpr std::string_view kPagingText = "Please Wait, Paging The System Operator... (Ctrl-K Aborts)";

// An ANSI telnet caller paging within hours.
class TelnetPage : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteConfig(dir, ClockIn(-60), ClockIn(60));
    dir.Write("page.ra", LongTune());  // found whatever its case
    door = std::make_unique<Door>(pump, dir, std::vector<std::string>{"/P1", "/NJohn", "Smith!", "/A1"},
                                  std::vector<EnvChange>{{"PARLANCE_COM1", "listen:127.0.0.1:" + std::to_string(port)}});
    ASSERT_TRUE(client.Connect(port, kTimeout, [&] { return door->finished(); })) << door->Dump();
  }

  // Gives the reason and waits until the operator's notice is up.
  void PageWithReason(std::string_view reason) {
    ASSERT_TRUE(pump.Until([&] { return client.screen().Contains(kReasonPrompt) || door->finished(); }))
        << client.screen().Dump();
    ASSERT_FALSE(door->finished()) << door->Dump();
    client.SendData(std::string(reason) + "\r");
    ASSERT_TRUE(client.WaitForData(kPagingText)) << client.screen().Dump();
    // The notice's last bar: the terminal may get the picture in pieces.
    ASSERT_TRUE(door->WaitForText("Reason: " + std::string(reason))) << door->Dump();
  }

  Pump pump;
  TempDir dir;
  uint16_t port = FreeLoopbackPort();
  std::unique_ptr<Door> door;
  TelnetClient client{pump};
};

TEST_F(TelnetPage, OperatorRefusesThePage) {
  ASSERT_NO_FATAL_FAILURE(PageWithReason("Need a hand"));
  const VtScreen& op = door->screen();
  EXPECT_EQ(op.Row(0), "■ You Are Being Paged... Press [C] To Chat Or [A] To Abort") << door->Dump();
  EXPECT_EQ(op.Row(1), "■ User Paging: John Smith") << door->Dump();
  EXPECT_EQ(op.Row(2), "■ Reason: Need a hand") << door->Dump();
  EXPECT_EQ(PcForeground(op.CellAt(0, 79)), 0);
  EXPECT_EQ(PcBackground(op.CellAt(0, 79)), 7) << "the notice is a full-width bar";

  door->Type("A");
  ASSERT_TRUE(client.WaitForData("The SysOp Can't Chat Right Now, Sorry")) << client.screen().Dump();
  EXPECT_TRUE(client.WaitForClose());
  ASSERT_EQ(door->WaitForExit(), 0) << door->Dump();

  // The reason field: white on magenta, 58 light-shade blocks, back to its start.
  EXPECT_NE(client.data().find("\x1b[1;37;45m" + std::string(58, '\xB0') + "\x1b[58D"), std::string::npos);
  const VtScreen& caller = client.screen();
  int row = caller.FindRow("The SysOp Can't Chat Right Now, Sorry");
  ASSERT_GE(row, 0) << caller.Dump();
  EXPECT_EQ(PcForeground(caller.CellAt(row, 0)), 14) << caller.Dump();
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "User Paged System Operator For Chat",
                                  "Reason: Need a hand", "SysOp Aborted Page", "John Smith Has Exited Parlance"}));
}

TEST_F(TelnetPage, CallerAbandonsThePageWithCtrlK) {
  ASSERT_NO_FATAL_FAILURE(PageWithReason("Quick question"));
  const std::size_t mark = client.data().size();
  client.SendData("\x0b");
  ASSERT_TRUE(client.WaitForData(kFarewell)) << client.screen().Dump();
  ASSERT_EQ(door->WaitForExit(), 0) << door->Dump();
  const std::string after = client.data().substr(mark);
  EXPECT_EQ(after.find("Sorry"), std::string::npos) << "an abandoned page shows nothing: " << after;
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "User Paged System Operator For Chat",
                                  "Reason: Quick question", "User Aborted Page",
                                  "John Smith Has Exited Parlance"}));
}

TEST(Paging, OutOfHoursTellsTheHoursAndLogs) {
  Pump pump;
  TempDir dir;
  const std::string start = ClockIn(120), end = ClockIn(180);
  WriteConfig(dir, start, end);
  Door door(pump, dir, {"/L", "/NJohn", "Smith!"});
  ASSERT_TRUE(door.WaitForText(kFarewell)) << door.Dump();
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  const std::string message = "Paging Hours Are From " + start + " To " + end + ".  Try Again Between Those Times";
  int row = door.screen().FindRow(message);
  ASSERT_GE(row, 0) << door.Dump();
  EXPECT_EQ(PcForeground(door.screen().CellAt(row, 0)), 10) << door.Dump();
  EXPECT_FALSE(door.screen().Contains(kReasonPrompt));
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "User Was Out Of Paging Hours",
                                  "John Smith Has Exited Parlance"}));
}

TEST(Paging, TuneRenderedToWavHasItsTones) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  Pump pump;
  TempDir dir;
  WriteConfig(dir, ClockIn(-60), ClockIn(60));
  dir.Write("PAGE.RA", "TONE 440 40\r\nWAIT 20\r\nTONE 880 40\r\n");
  const std::string wav = dir.PathOf("page.wav");
  Door door(pump, dir, {"/L", "/NJohn", "Smith!"}, {{"PARLANCE_SOUND", "wav:" + wav}});
  ASSERT_TRUE(door.WaitForText(kReasonPrompt)) << door.Dump();
  door.Type("Tune check\r");
  ASSERT_TRUE(door.WaitForText(kFarewell)) << door.Dump();
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "User Paged System Operator For Chat",
                                  "Reason: Tune check", "SysOp Did Not Answer Page",
                                  "John Smith Has Exited Parlance"}));
  // 440 Hz for 0.4 s, 0.2 s of silence, 880 Hz for 0.4 s.
  auto size = dir.Read("page.wav").value_or("").size();
  EXPECT_NEAR(double(size - 44) / 2 / 22050, 1.0, 0.1);
  EXPECT_NEAR(SoxPeakHz(wav, 0.05, 0.3), 440, 10);
  EXPECT_NEAR(SoxPeakHz(wav, 0.65, 0.3), 880, 10);
}

}  // namespace
}  // namespace e2e
