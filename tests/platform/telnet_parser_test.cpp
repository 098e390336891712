// The telnet receive grammar alone: which events a byte stream makes, and
// that every cutting of it makes the same ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line/telnet_parser.h"

namespace parlance {
namespace {

using namespace std::string_literals;

// Kept as char, so that + appends them to a string as single bytes.
constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb',
               SB = '\xfa', SE = '\xf0', NOP = '\xf1';

// Writes the events as text; data runs that follow each other are joined,
// since where a run is cut depends on the reads.
class Trace final : public TelnetSink {
 public:
  // Only gathered here; the next event or Text() writes the run out in brackets.
  void Data(std::string_view bytes) override { data_.append(bytes); }
  void Negotiation(uint8_t verb, uint8_t option) override {
    static const char* const kVerbs[] = {"WILL", "WONT", "DO", "DONT"};
    // The table relies on the four verbs having consecutive codes from WILL up: DO is 0xFD, two
    // above 0xFB, and so picks entry 2.
    Event(std::string(kVerbs[verb - telnet::kWill]) + " " + std::to_string(option));
  }
  void Command(uint8_t c) override { Event("CMD " + std::to_string(c)); }
  void Subnegotiation(uint8_t option) override { Event("SB " + std::to_string(option)); }
  std::string Text() {
    Flush();
    return text_;
  }

 private:
  void Flush() {
    // An empty run writes nothing, so two events in a row have no "[]" between them.
    if (!data_.empty()) text_ += "[" + data_ + "]";
    data_.clear();
  }
  void Event(const std::string& e) {
    // Data that came before the event has to be written first, or the text would lose the order of
    // the wire.
    Flush();
    text_ += "<" + e + ">";
  }
  std::string text_, data_;
};

struct GrammarCase {
  const char* name;
  std::string wire;
  std::string events;
};

// Each wire starts from a std::string, since + on bare literals and chars would not join them, and
// the s suffix keeps embedded zero bytes. In the broken compression start, FF FE FF cuts the
// subnegotiation short as DONT 255, and the FF FF left over is one data byte.
const std::vector<GrammarCase>& GrammarCases() {
  static const std::vector<GrammarCase> cases = {
      {"plain data", "hello", "[hello]"},
      {"IAC IAC is a data byte", "a"s + IAC + IAC + "b", "[a\xff" "b]"},
      {"each verb", ""s + IAC + WILL + '\x1f' + IAC + WONT + '\x01' + IAC + DO + '\x18' + IAC + DONT +
                        '\x03',
       "<WILL 31><WONT 1><DO 24><DONT 3>"},
      {"the option byte may be 0xFF", ""s + IAC + DO + IAC + "x", "<DO 255>[x]"},
      {"two-byte commands", "a"s + IAC + NOP + "b" + IAC + '\xf6' + IAC + SE, "[a]<CMD 241>[b]<CMD 246><CMD 240>"},
      {"an IAC before an unnamed byte", "a"s + IAC + "xb", "[a]<CMD 120>[b]"},
      {"subnegotiation", "p"s + IAC + SB + '\x1f' + "\0\x50\0\x18"s + IAC + SE + "q", "[p]<SB 31>[q]"},
      {"IAC IAC and SE inside a subnegotiation", ""s + IAC + SB + '\x18' + IAC + IAC + SE + IAC + SE,
       "<SB 24>"},
      {"a command breaks off a subnegotiation", ""s + IAC + SB + '\x18' + "ab" + IAC + WILL + '\x1f' + "q",
       "<WILL 31>[q]"},
      {"a compression start is only a subnegotiation", ""s + IAC + SB + 'V' + IAC + SE + "x\x9c\x03",
       "<SB 86>[x\x9c\x03]"},
      {"a broken compression start", "\xff\xfa\x56\xff\xfe\xff\xff\xff", "<DONT 255>[\xff]"},
      {"unfinished at the end", "a"s + IAC + SB + '\x18' + "abc", "[a]"},
      {"a lone IAC at the end", "a"s + IAC, "[a]"},
  };
  return cases;
}

// Cuts are rising offsets into the wire: "hello" with {2} is fed as "he" and "llo", and with none
// in one piece. Parser and trace are new for each call, so no state passes between cuttings.
std::string Parse(const std::string& wire, const std::vector<std::size_t>& cuts) {
  TelnetParser parser;
  Trace trace;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    parser.Feed(std::string_view(wire).substr(from, cut - from), trace);
    from = cut;
  }
  parser.Feed(std::string_view(wire).substr(from), trace);
  return trace.Text();
}

TEST(TelnetParser, EventsAreTheSameAtEveryCut) {
  for (const auto& c : GrammarCases()) {
    EXPECT_EQ(Parse(c.wire, {}), c.events) << c.name;
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i < c.wire.size(); ++i) {
      EXPECT_EQ(Parse(c.wire, {i}), c.events) << c.name << " cut at " << i;
      every.push_back(i);
    }
    // The list is complete only after the loop. Here every sequence is spread over several feeds,
    // so the parser must carry its state across each byte.
    EXPECT_EQ(Parse(c.wire, every), c.events) << c.name << " byte by byte";
  }
}

TEST(TelnetParser, EmptyFeedsChangeNothing) {
  TelnetParser parser;
  Trace trace;
  const std::string wire = "a"s + IAC + WILL + '\x01';
  for (char c : wire) {
    // Empty feeds also fall between IAC, WILL and the option, where a half-read command must
    // survive them.
    parser.Feed("", trace);
    parser.Feed(std::string_view(&c, 1), trace);
  }
  EXPECT_EQ(trace.Text(), "[a]<WILL 1>");
}

}  // namespace
}  // namespace parlance
