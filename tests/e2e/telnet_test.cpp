// The door waiting for one telnet caller (listen:HOST:PORT): the negotiation,
// the greeting and farewell on the wire, the telnet escape both ways, and a
// run with the system's own telnet client.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/telnet_caller.h"

namespace e2e {
namespace {

using namespace telnet;

// Runs the door as a TCP listener and plays its one caller, checking the exact bytes on the wire
// as well as the screens on both sides. The fixture starts the door; each test then connects, gets
// to or past the reason prompt, and waits for the door to exit before it judges the result or the
// log. Most tests use the harness's own client, which gives the negotiations, the data and the raw
// bytes separately. The last one puts the installed telnet program on a pty instead and reads only
// what that shows.
constexpr std::string_view kGrey = "\x1b[0;37;40m";
constexpr std::string_view kGreen = "\x1b[1;32;40m";

class Telnet : public TelnetCaller {
 protected:
  // Only the door is started here; connecting is left to each test, because the system client's
  // test must be the door's one caller itself.
  void SetUp() override { StartDoor(); }
};

TEST_F(Telnet, NegotiatesCharacterModeThenGreetsAndSaysGoodbye) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(client.WaitForData("Parlance 6.1a")) << door->Dump();

  struct Option {
    uint8_t command, option;
  };
  // Each option is searched for from the start of the list, so the order the door sends them in
  // does not matter.
  for (Option o : {Option{kWill, kEcho}, Option{kWill, kSga}, Option{kDo, kSga}, Option{kWill, kBinary},
                   Option{kDo, kBinary}}) {
    auto it = std::find(client.negotiations().begin(), client.negotiations().end(),
                        TelnetClient::Negotiation{o.command, o.option, 0});
    ASSERT_NE(it, client.negotiations().end()) << "missing " << int(o.command) << " " << int(o.option);
    EXPECT_EQ(it->at_data, 0u) << "negotiated before the greeting";
  }

  // The helper reads a screen and sends keys through this callback, so the same steps serve the
  // system client further down.
  ASSERT_TRUE(PassReasonPrompt(pump, client.screen(), [&](std::string_view k) { client.SendData(k); }))
      << client.screen().Dump();
  EXPECT_TRUE(client.WaitForClose()) << "the door hangs up at the end";
  ASSERT_EQ(door->WaitForExit(), 0) << door->Dump();

  const std::string& data = client.data();
  // kGrey is 10 bytes, so the first line's 31 characters fill offsets 10 to 40 and its CR LF sits
  // at 41 and 42. The check keeps substr from throwing on short data.
  ASSERT_GT(data.size(), kGrey.size() + 33);
  EXPECT_EQ(data.substr(0, kGrey.size()), kGrey) << data;
  EXPECT_EQ(data.substr(kGrey.size() + 31, 2), "\r\n") << data;
  const std::string farewell = std::string(kGreen) + std::string(kFarewell) + "\r\n" + std::string(kGrey);
  // Without this check the subtraction below would wrap around and substr would throw.
  ASSERT_GE(data.size(), farewell.size());
  EXPECT_EQ(data.substr(data.size() - farewell.size()), farewell) << data;
  int row = client.screen().FindRow(kFarewell);
  ASSERT_GE(row, 0);
  // Green 32 with bold is PC colour 2 raised by 8, hence 10.
  EXPECT_EQ(PcForeground(client.screen().CellAt(row, 0)), 10);
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "John Smith Has Exited Parlance"}));
}

// The door reads the caller from the reason prompt on.
TEST_F(Telnet, RefusesOtherOptionsAndEscapesByteFF) {
  ASSERT_TRUE(Connect());
  const char offers[] = {char(kIac), char(kWill), char(kNaws), char(kIac), char(kDo), char(kTtype)};
  client.SendRaw(std::string_view(offers, sizeof offers));
  ASSERT_TRUE(ReachReasonPrompt());

  // WILL is refused with DONT and DO with WONT, so the two offers need different answers.
  EXPECT_TRUE(client.WaitForNegotiation(kDont, kNaws));
  EXPECT_TRUE(client.WaitForNegotiation(kWont, kTtype));
  // Taken before typing, so that a B in the greeting or the prompt cannot end the wait below.
  std::size_t mark = client.raw().size();
  // A, then 0xFF (escaped), a NOP command that is no data, then B; the
  // escape is cut across sends.
  client.SendRaw("A\xff");
  // The first of these bytes completes the pair begun in the send before; the second opens the
  // command that the next send finishes.
  client.SendRaw("\xff\xff");
  // Two literals, because B is a hex digit and would otherwise be read as part of the escape.
  client.SendRaw("\xf1" "B");
  ASSERT_TRUE(pump.Until([&] { return client.raw().find('B', mark) != std::string::npos; })) << client.raw();
  std::string echo = client.raw().substr(mark);
  EXPECT_NE(echo.find("A\xff\xff" "B"), std::string::npos) << "0xFF doubled on the wire: " << echo;
  EXPECT_EQ(echo.find('\xf1'), std::string::npos) << echo;
  client.SendData(keys::kEsc);
  EXPECT_TRUE(client.WaitForData(kFarewell));
  EXPECT_EQ(door->WaitForExit(), 0) << door->Dump();
}

// With the caller gone, the farewell can only be looked for on the operator's screen; the exit
// code and the log must match a run that ended normally.
TEST_F(Telnet, CallerHangingUpAtTheReasonPromptEndsTheRunWithZero) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(ReachReasonPrompt());
  client.Close();
  ASSERT_EQ(door->WaitForExit(), 0) << door->Dump();
  EXPECT_TRUE(door->screen().Contains(kFarewell)) << door->Dump();
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "John Smith Has Exited Parlance"}));
}

TEST_F(Telnet, SystemTelnetClientShowsTheDoor) {
  const char* telnet_program = "/usr/bin/telnet";
  if (access(telnet_program, X_OK) != 0) GTEST_SKIP() << "no telnet client installed";
  // The stock client does not retry, so start it once the door listens.
  ASSERT_TRUE(pump.Until([&] { return IsListening(port) || door->finished(); }, kTimeout, Duration{5}));
  // The wait also ends when the door dies early, so this tells the two outcomes apart.
  ASSERT_FALSE(door->finished()) << door->Dump();
  ProcessOptions o;
  o.program = telnet_program;
  o.args = {"127.0.0.1", std::to_string(port)};
  o.cwd = dir.path();
  o.env = {{"TERM", "xterm-256color"}};
  PtyProcess telnet(pump, o);

  ASSERT_TRUE(telnet.WaitForText("Parlance 6.1a")) << telnet.Dump() << door->Dump();
  ASSERT_TRUE(PassReasonPrompt(pump, telnet.screen(), [&](std::string_view k) { telnet.Type(k); }))
      << telnet.Dump();
  ASSERT_EQ(door->WaitForExit(), 0) << door->Dump();
  EXPECT_TRUE(telnet.WaitForText("Connection closed by foreign host.")) << telnet.Dump();
  // Only the fact that the client ended counts here, not its exit code.
  EXPECT_TRUE(telnet.WaitForExit()) << telnet.Dump();
  const VtScreen& s = telnet.screen();
  int row = s.FindRow(kFarewell);
  ASSERT_GE(row, 0) << telnet.Dump();
  // The whole row is compared, so stray characters around the farewell fail too.
  EXPECT_EQ(s.Row(row), kFarewell) << telnet.Dump();
  EXPECT_EQ(PcForeground(s.CellAt(row, 0)), 10) << telnet.Dump();
  EXPECT_EQ(PcBackground(s.CellAt(row, 0)), 0) << telnet.Dump();
}

}  // namespace
}  // namespace e2e
