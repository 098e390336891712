// Telnet on the caller's line: commands and subnegotiations removed from the
// input wherever the reads cut them, Enter folded to one CR, 0xFF doubled on
// output, and the answers to the peer's negotiation.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "line/port_stream.h"
#include "line/telnet_codec.h"
#include "tests/platform/line_test_util.h"

namespace parlance {
namespace {

using namespace std::string_literals;
using testing::ReadBytes;
using testing::ReceiveBytes;
using testing::WriteBytes;

constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb',
               SB = '\xfa', SE = '\xf0';
constexpr char kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31, kBinary = 0, kCompress = 85,
               kCompress2 = 86;

struct DecodeCase {
  const char* name;
  std::string wire;
  std::string data;      // what the door receives
  std::string answer;    // what goes back to the peer
};

const std::vector<DecodeCase>& DecodeCases() {
  static const std::vector<DecodeCase> cases = {
      {"IAC IAC is one 0xFF", "a"s + IAC + IAC + "b", "a\xff" "b", ""},
      {"IAC WILL NAWS refused", "x"s + IAC + WILL + kNaws + "y", "xy", ""s + IAC + DONT + kNaws},
      {"IAC DO TTYPE refused", "x"s + IAC + DO + kTtype + "y", "xy", ""s + IAC + WONT + kTtype},
      {"IAC SB NAWS .. IAC SE", "p"s + IAC + SB + kNaws + "\0\x50\0\x18"s + IAC + SE + "q", "pq", ""},
      {"IAC IAC inside SB", "p"s + IAC + SB + kTtype + "\0a"s + IAC + IAC + "b" + IAC + SE + "q",
       "pq", ""},
      {"IAC NOP", "k"s + IAC + '\xf1' + "l", "kl", ""},
      {"CR NUL", "a\r\0b"s, "a\rb", ""},
      {"CR LF", "a\r\nb", "a\rb", ""},
      {"CR CR LF", "\r\r\n", "\r\r", ""},
      {"lone CR and LF", "a\rb\nc", "a\rb\nc", ""},
      {"CR then IAC IAC", "\r"s + IAC + IAC, "\r\xff", ""},
      {"NUL without CR stays", "a\0b"s, "a\0b"s, ""},
      // Compression is for a server to start; a caller asking for it is
      // refused, and what follows a compression start is plain data.
      {"IAC WILL COMPRESS2 refused", ""s + IAC + WILL + kCompress2, "", ""s + IAC + DONT + kCompress2},
      {"IAC DO COMPRESS2 refused", ""s + IAC + DO + kCompress2, "", ""s + IAC + WONT + kCompress2},
      {"IAC DO COMPRESS refused", ""s + IAC + DO + kCompress, "", ""s + IAC + WONT + kCompress},
      {"SB COMPRESS2 inflates nothing",
       ""s + IAC + SB + kCompress2 + IAC + SE + "\x78\x9c\xcb\x48\x05\x00\x01\x45\x00\xd1",
       "\x78\x9c\xcb\x48\x05\x00\x01\x45\x00\xd1", ""},
      {"broken SB COMPRESS2", "\xff\xfa\x56\xff\xfe\xff\xff\xff", "\xff", ""},
  };
  return cases;
}

std::string DecodeInChunks(TelnetCodec& codec, const std::string& wire,
                           const std::vector<std::size_t>& cuts) {
  std::string data;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    codec.Decode(std::string_view(wire).substr(from, cut - from), data);
    from = cut;
  }
  codec.Decode(std::string_view(wire).substr(from), data);
  return data;
}

TEST(TelnetCodec, DecodesTheSameAtEveryCutPoint) {
  for (const auto& c : DecodeCases()) {
    // Whole, cut once at every position, and one byte at a time.
    std::vector<std::vector<std::size_t>> cuttings = {{}};
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i < c.wire.size(); ++i) {
      cuttings.push_back({i});
      every.push_back(i);
    }
    cuttings.push_back(every);
    for (const auto& cuts : cuttings) {
      TelnetCodec codec;
      EXPECT_EQ(DecodeInChunks(codec, c.wire, cuts), c.data)
          << c.name << " cut at " << (cuts.empty() ? 0 : cuts[0]) << " of " << cuts.size();
      EXPECT_EQ(codec.Outgoing(), c.answer) << c.name;
    }
  }
}

TEST(TelnetCodec, DoublesIacOnOutput) {
  TelnetCodec codec;
  codec.Encode("a\xff\xff" "b\r\n");
  EXPECT_EQ(codec.Outgoing(), "a\xff\xff\xff\xff" "b\r\n");
}

TEST(TelnetCodec, CharacterModeRequests) {
  TelnetCodec codec;
  codec.StartCharacterMode();
  EXPECT_EQ(codec.Outgoing(), ""s + IAC + WILL + kEcho + IAC + WILL + kSga + IAC + DO + kSga +
                                  IAC + WILL + kBinary + IAC + DO + kBinary);
}

// What the door answers once it has asked for character mode. An answer to
// its own request is not answered again, so two ends never loop.
struct ConversationCase {
  const char* name;
  std::string peer;
  std::string answer;
};

TEST(TelnetCodec, AnswersAfterAskingForCharacterMode) {
  const std::string agree = ""s + IAC + DO + kEcho + IAC + DO + kSga + IAC + WILL + kSga + IAC + DO +
                            kBinary + IAC + WILL + kBinary;
  const std::vector<ConversationCase> cases = {
      {"the client agrees", agree, ""},
      {"agreeing twice", agree + agree, ""},
      {"the client wants to echo too", agree + IAC + WILL + kEcho, ""s + IAC + DONT + kEcho},
      {"the client refuses", ""s + IAC + DONT + kEcho + IAC + WONT + kSga, ""},
      {"then asks after all", ""s + IAC + DONT + kEcho + IAC + DO + kEcho, ""s + IAC + WILL + kEcho},
      {"an agreed option turned off and on", agree + IAC + WONT + kBinary + IAC + WILL + kBinary,
       ""s + IAC + DONT + kBinary + IAC + DO + kBinary},
      {"turning off what is off", ""s + IAC + WONT + kNaws + IAC + DONT + kTtype, ""},
      {"every offer of an unknown option is refused",
       ""s + IAC + WILL + kNaws + IAC + WILL + kNaws + IAC + DO + kCompress2,
       ""s + IAC + DONT + kNaws + IAC + DONT + kNaws + IAC + WONT + kCompress2},
  };
  for (const auto& c : cases) {
    TelnetCodec codec;
    codec.StartCharacterMode();
    codec.Outgoing().clear();
    std::string data;
    codec.Decode(c.peer, data);
    EXPECT_EQ(codec.Outgoing(), c.answer) << c.name;
    EXPECT_EQ(data, "") << c.name;
  }
}

// The same through a real descriptor: each chunk is read by the port before
// the next is written, so the reads cut the commands.
TEST(TelnetFdPort, CommandsCutAcrossReadsAndIacDoubled) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  StreamPort port(sv[0], sv[0], StreamOptions{.telnet = true});
  ASSERT_TRUE(port.Init());
  const std::vector<std::string> chunks = {
      "A"s + IAC, ""s + WILL, ""s + kNaws + "B" + IAC + SB + kNaws + '\0',
      "\x50"s + IAC, ""s + SE + "C\r", "\0D\r"s, "\nE"s + IAC, ""s + IAC};
  std::string got;
  for (const auto& chunk : chunks) {
    WriteBytes(sv[1], chunk);
    while (port.CharReady()) got.push_back(char(port.Receive()));
  }
  got += ReceiveBytes(port, 8 - got.size());
  EXPECT_EQ(got, "ABC\rD\rE\xff");
  EXPECT_EQ(ReadBytes(sv[1], 3), ""s + IAC + DONT + kNaws);

  port.Transmit("x\xffy");
  port.FlushOutput();
  EXPECT_EQ(ReadBytes(sv[1], 4), "x\xff\xffy");
  port.Deinit();
  close(sv[1]);
}

}  // namespace
}  // namespace parlance
