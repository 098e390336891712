// A telnet caller's terminal at the reason prompt: cursor and function keys,
// each sent as one escape sequence or split across reads, and Alt keys sent
// as Esc and the key, neither cancel the page nor type anything; an Esc of
// its own still cancels; a client that asks for compression is refused, and
// what it sends after is read as it stands.
#include <gtest/gtest.h>

#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/telnet_caller.h"

namespace e2e {
namespace {

// At the reason prompt, with a page tune that ends at once, so an
// unanswered page closes the run.
class CallerKeys : public TelnetCaller {
 protected:
  void SetUp() override {
    dir.Write("PAGE.RA", "WAIT 20\r\n");
    StartDoor();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(ReachReasonPrompt());
  }
};

TEST_F(CallerKeys, ArrowAndFunctionKeysLeaveTheReasonAlone) {
  // Each key is one write, so it reaches the door as one burst.
  for (std::string_view key : {keys::kUp, std::string_view("H"), keys::kLeft, std::string_view("\x1bOP"),
                               std::string_view("i"), std::string_view("\x1b[1;5C"), keys::kF10})
    client.SendData(key);
  client.SendData(keys::kEnter);
  ASSERT_TRUE(client.WaitForData("Please Wait, Paging The System Operator")) << client.screen().Dump();
  ASSERT_TRUE(door->WaitForText("Reason: Hi")) << door->Dump();
  ASSERT_TRUE(client.WaitForData(kFarewell)) << client.screen().Dump();
  ASSERT_EQ(door->WaitForExit(), 0) << door->Dump();
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "User Paged System Operator For Chat",
                                  "Reason: Hi", "SysOp Did Not Answer Page", "John Smith Has Exited Parlance"}));
}

// A slow link splits a key: its Esc in one read, the rest after the door
// has taken the Esc alone and waits for more.
TEST_F(CallerKeys, AnArrowSplitAcrossReadsLeavesTheReasonAlone) {
  const std::size_t mark = client.data().size();
  client.SendData("H");
  ASSERT_TRUE(pump.Until([&] { return client.data().find('H', mark) != std::string::npos; }))  // the echo
      << client.screen().Dump();
  const auto waits = [&](bool for_the_rest) {
    const std::optional<long long> limit = PollTimeoutMs(door->pid());
    return door->finished() || (limit && (*limit >= 0) == for_the_rest);
  };
  ASSERT_TRUE(pump.Until([&] { return waits(false); }, kTimeout, Duration(1))) << "no wait for a key";
  client.SendData(keys::kEsc);
  // Not a fixed gap, which on a loaded machine may outlast the door's wait
  // for the rest of the key: the rest goes once the door waits for it.
  ASSERT_TRUE(pump.Until([&] { return waits(true); }, kTimeout, Duration(1))) << door->Dump();
  ASSERT_FALSE(door->finished()) << door->Dump();
  EXPECT_EQ(client.data().find(kFarewell), std::string::npos) << "a split key cancelled the page";
  client.SendData("[A");
  client.SendData("i");
  client.SendData(keys::kEnter);
  ASSERT_TRUE(door->WaitForText("Reason: Hi")) << door->Dump();
  ASSERT_EQ(door->WaitForExit(), 0) << door->Dump();
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "User Paged System Operator For Chat",
                                  "Reason: Hi", "SysOp Did Not Answer Page", "John Smith Has Exited Parlance"}));
}

// Alt-h from a terminal that sends Meta as an Esc prefix (metaSendsEscape,
// PuTTY): Esc and the letter in one write are one key that does nothing.
TEST_F(CallerKeys, AnAltKeySentAsEscAndALetterLeavesTheReasonAlone) {
  for (std::string_view key : {std::string_view("H"), std::string_view("\x1bh"), std::string_view("i"),
                               std::string_view("\x1b\x82")})
    client.SendData(key);
  client.SendData(keys::kEnter);
  ASSERT_TRUE(client.WaitForData("Please Wait, Paging The System Operator")) << client.screen().Dump();
  ASSERT_TRUE(door->WaitForText("Reason: Hi")) << door->Dump();
  ASSERT_EQ(door->WaitForExit(), 0) << door->Dump();
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "User Paged System Operator For Chat",
                                  "Reason: Hi", "SysOp Did Not Answer Page", "John Smith Has Exited Parlance"}));
}

TEST_F(CallerKeys, ALoneEscStillCancelsThePage) {
  client.SendData("Hi");
  client.SendData(keys::kEsc);
  ASSERT_TRUE(client.WaitForData(kFarewell)) << client.screen().Dump();
  ASSERT_EQ(door->WaitForExit(), 0) << door->Dump();
  EXPECT_EQ(client.data().find("Please Wait, Paging"), std::string::npos) << client.data();
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "John Smith Has Exited Parlance"}));
}

TEST_F(CallerKeys, CompressionIsRefusedAndNothingInflated) {
  using namespace telnet;
  constexpr uint8_t kCompress2 = 86;
  const char offers[] = {char(kIac), char(kWill), char(kCompress2), char(kIac), char(kDo), char(kCompress2)};
  client.SendRaw(std::string_view(offers, sizeof offers));
  EXPECT_TRUE(client.WaitForNegotiation(kDont, kCompress2));
  EXPECT_TRUE(client.WaitForNegotiation(kWont, kCompress2));
  // A compression start, then what would be the head of a zlib stream: plain
  // keys, which the reason field takes as they are (0x9C is the CP437 pound).
  const char start[] = {char(kIac), char(kSb), char(kCompress2), char(kIac), char(kSe)};
  client.SendRaw(std::string(start, sizeof start) + "x\x9c" "Ok");
  client.SendData(keys::kEnter);
  ASSERT_TRUE(door->WaitForText("Reason: x£Ok")) << door->Dump();
  ASSERT_TRUE(client.WaitForData(kFarewell)) << client.screen().Dump();
  ASSERT_EQ(door->WaitForExit(), 0) << door->Dump();
}

}  // namespace
}  // namespace e2e
