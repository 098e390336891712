// Paging end to end: a telnet caller's page refused by the operator and one
// abandoned by the caller, with the usage log checked line by line; a run out
// of paging hours; and a page tune rendered to WAV and measured with sox.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/telnet_caller.h"
#include "tests/platform/sox_peak.h"

namespace e2e {
namespace {

using parlance::testing::HaveSox;
using parlance::testing::SoxPeakHz;

// Half a minute of short pauses, so keys are looked at every fifth of a second.
std::string LongTune() {
  std::string t = "; a quiet tune for the tests\r\n";
  for (int i = 0; i < 150; ++i) t += "WAIT 20\r\n";
  return t;
}

constexpr std::string_view kPagingText = "Please Wait, Paging The System Operator... (Ctrl-K Aborts)";

// An ANSI telnet caller paging within hours.
class TelnetPage : public TelnetCaller {
 protected:
  virtual std::string Tune() const { return LongTune(); }

  void SetUp() override {
    dir.Write("page.ra", Tune());  // found whatever its case
    StartDoor();
    ASSERT_TRUE(Connect());
  }

  // Gives the reason and waits until the operator's notice is up.
  void PageWithReason(std::string_view reason) {
    ASSERT_TRUE(ReachReasonPrompt());
    client.SendData(std::string(reason) + "\r");
    ASSERT_TRUE(client.WaitForData(kPagingText)) << client.screen().Dump();
    // The notice's last line: the rows above it are drawn by then.
    ASSERT_TRUE(door->WaitForText("Reason: " + std::string(reason))) << door->Dump();
  }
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

// A tune of two tones of a minute each.
class LongTonePage : public TelnetPage {
 protected:
  std::string Tune() const override { return "TONE 440 6000\r\nTONE 880 6000\r\n"; }

  // Pages and waits until the door is inside the tone: no other wait of
  // the page blocks for seconds.
  void PageIntoTheTone(std::string_view reason) {
    ASSERT_NO_FATAL_FAILURE(PageWithReason(reason));
    ASSERT_TRUE(pump.Until([&] {
      const std::optional<long long> limit = PollTimeoutMs(door->pid());
      return limit && *limit > 10000;
    })) << "the door never waited in the tone";
  }
};

// Each is acted on at once, not when the tone ends a minute on.
TEST_F(LongTonePage, CallerCtrlKEndsThePageWhileTheToneSounds) {
  ASSERT_NO_FATAL_FAILURE(PageIntoTheTone("Quick question"));
  client.SendData("\x0b");
  ASSERT_TRUE(client.WaitForData(kFarewell, Duration(1500))) << client.screen().Dump();
  ASSERT_EQ(door->WaitForExit(), 0) << door->Dump();
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "User Paged System Operator For Chat",
                                  "Reason: Quick question", "User Aborted Page",
                                  "John Smith Has Exited Parlance"}));
}

TEST_F(LongTonePage, OperatorsKeyRefusesThePageWhileTheToneSounds) {
  ASSERT_NO_FATAL_FAILURE(PageIntoTheTone("Quick question"));
  door->Type("A");
  ASSERT_TRUE(client.WaitForData("The SysOp Can't Chat Right Now, Sorry", Duration(1500)))
      << client.screen().Dump();
  ASSERT_EQ(door->WaitForExit(), 0) << door->Dump();
}

TEST(Paging, OutOfHoursTellsTheHoursAndLogs) {
  Pump pump;
  TempDir dir;
  const std::string start = ClockIn(120), end = ClockIn(180);
  WritePagingConfig(dir, start, end);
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
  TempDir dir;
  dir.Write("PAGE.RA", "TONE 440 40\r\nWAIT 20\r\nTONE 880 40\r\n");
  const std::string wav = dir.PathOf("page.wav");
  ASSERT_TRUE(UnansweredLocalPage(dir, wav));
  // 440 Hz for 0.4 s, 0.2 s of silence, 880 Hz for 0.4 s.
  auto size = dir.Read("page.wav").value_or("").size();
  EXPECT_NEAR(double(size - 44) / 2 / 22050, 1.0, 0.1);
  EXPECT_NEAR(SoxPeakHz(wav, 0.05, 0.3), 440, 10);
  EXPECT_NEAR(SoxPeakHz(wav, 0.65, 0.3), 880, 10);
}

}  // namespace
}  // namespace e2e
