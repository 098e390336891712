// CP437 to UTF-8 for a caller's terminal and back: every byte out, and what a
// UTF-8 terminal may type in, whole, split or broken.
#include "util/utf8_caller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/cp437.h"

namespace parlance {
namespace {

std::string Decode(std::string_view bytes) {
  Utf8Decoder d;
  std::string out;
  for (char c : bytes) d.Feed(uint8_t(c), out);
  return out;
}

TEST(CallerUtf8, EveryByteOut) {
  for (int b = 0; b < 256; ++b) {
    std::string out;
    AppendCallerUtf8(out, std::string(1, char(b)));
    std::string glyph;
    AppendUtf8(glyph, Cp437ToUnicode(uint8_t(b)));
    // Controls stay controls (a terminal acts on them), the rest show.
    EXPECT_EQ(out, b < 32 ? std::string(1, char(b)) : glyph) << b;
  }
  std::string out;
  AppendCallerUtf8(out, "\x1b[1;33m\xC9\xCD\xBB\r\n\xFE");
  EXPECT_EQ(out, "\x1b[1;33m╔═╗\r\n■");
}

// What the door sends comes back as it was: ASCII and the glyphs of
// 128-255, whichever way the bytes are split between reads. (127 and the
// glyphs of the control positions are keys, not characters: see below.)
TEST(CallerUtf8, EveryGlyphRoundTripsWholeAndSplit) {
  std::string all;
  for (int b = 32; b < 256; ++b)
    if (b != 127) all += char(b);
  std::string wire;
  AppendCallerUtf8(wire, all);
  EXPECT_EQ(Decode(wire), all);
  for (std::size_t cut = 1; cut < wire.size(); cut += 7) {
    Utf8Decoder d;
    std::string out;
    for (char c : wire.substr(0, cut)) d.Feed(uint8_t(c), out);
    const std::string first = out;
    for (char c : wire.substr(cut)) d.Feed(uint8_t(c), out);
    EXPECT_EQ(out, all) << "cut at " << cut;
    EXPECT_EQ(d.Pending(), false);
    // Only whole characters are handed out before the rest arrives.
    EXPECT_EQ(first, all.substr(0, first.size())) << "cut at " << cut;
  }
}

TEST(CallerUtf8, WhatHasNoCp437FormIsAQuestionMark) {
  struct Case { const char* what; std::string in, out; };
  const std::vector<Case> cases = {
      {"ASCII and controls", "a\r\x1b\x7f", "a\r\x1b\x7f"},
      {"two-byte glyph", "\xC3\xA9", "\x82"},
      {"three-byte glyph", "\xE2\x96\x88", "\xDB"},
      {"no CP437 glyph", "\xE2\x82\xAC", "?"},  // €
      {"four-byte character", "x\xF0\x9F\x98\x80y", "x?y"},
      {"glyph of a control position", "\xE2\x99\xAA", "?"},  // ♪ is not Enter
      {"glyph of 127", "\xE2\x8C\x82", "?"},  // ⌂ is not Delete
      {"lone continuation byte", "\x80", "?"},
      {"cut short by ASCII", "\xE2\x96" "A", "?A"},
      {"cut short by a new sequence", "\xC3\xC3\xA9", "?\x82"},
      {"overlong slash", "\xC0\xAF", "?"},
      {"overlong Esc", "\xE0\x80\x9B", "?"},
      {"surrogate", "\xED\xA0\x80", "?"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "?"},
      {"never a lead byte", "\xF8\xFF", "??"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.what;
}

// The stream to a UTF-8 terminal: a bold foreground of 30-37 comes with its
// bright code too, following the boldness across codes as a terminal does,
// and a clear screen is homed; everything else goes out as AppendCallerUtf8
// gives it. Each case is also
// sent a byte at a time.
TEST(CallerUtf8, BoldColoursComeWithTheirBrightCode) {
  struct Case { const char* what; std::vector<std::string> in; std::string out; };
  const std::string E = "\x1b";
  const std::vector<Case> cases = {
      {"light cyan", {E + "[1;36;40m"}, E + "[1;36;96;40m"},
      {"cyan stays", {E + "[0;36;40m"}, E + "[0;36;40m"},
      {"white on light grey", {E + "[1;37;47m"}, E + "[1;37;97;47m"},
      {"bold after the colour", {E + "[33;1m"}, E + "[33;1;93m"},
      {"bold alone brightens the colour in use", {E + "[0;32m", E + "[1m"}, E + "[0;32m" + E + "[1;92m"},
      {"a later colour while bold", {E + "[1m", E + "[31m"}, E + "[1;97m" + E + "[31;91m"},
      {"reset ends it", {E + "[1m", E + "[m", E + "[34m"}, E + "[1;97m" + E + "[m" + E + "[34m"},
      {"22 ends it", {E + "[1;35m", E + "[22;35m"}, E + "[1;35;95m" + E + "[22;35m"},
      {"background only", {E + "[1;31m", E + "[44m"}, E + "[1;31;91m" + E + "[44m"},
      {"split across sends", {E, "[1;3", "6", ";40", "m\xDB"}, E + "[1;36;96;40m█"},
      {"other codes untouched", {E + "[2J" + E + "[H" + E + "[13;61f" + E + "[K" + E + "[?25h"},
       E + "[2J" + E + "[H" + E + "[13;61f" + E + "[K" + E + "[?25h"},
      {"a clear is homed before what follows", {E + "[2J", "x"}, E + "[2J" + E + "[Hx"},
      {"a clear's own home is not doubled", {E + "[2J" + E + "[H" + "x"}, E + "[2J" + E + "[Hx"},
      {"a position after a clear stands", {E + "[2J" + E + "[5;1H" + "x"}, E + "[2J" + E + "[5;1Hx"},
      {"a colour after a clear", {E + "[2J" + E + "[1;33m"}, E + "[2J" + E + "[H" + E + "[1;33;93m"},
      {"an escape then a glyph", {E + "\xC9" + E + "[\xCD"}, E + "╔" + E + "[═"},
      {"an overlong code goes out as it came", {E + "[1;" + std::string(70, '3') + "m"},
       E + "[1;" + std::string(70, '3') + "m"},
  };
  for (const auto& c : cases) {
    for (bool bytewise : {false, true}) {
      CallerUtf8Encoder encoder;
      std::string out;
      for (const std::string& piece : c.in) {
        if (!bytewise) encoder.Encode(piece, out);
        for (char b : bytewise ? piece : std::string()) encoder.Encode(std::string(1, b), out);
      }
      EXPECT_EQ(out, c.out) << c.what << (bytewise ? " (a byte at a time)" : "");
    }
  }
}

// One whole sequence at a time, as keys read from a CP437 line are judged:
// every glyph above 127 from its UTF-8 form, and nothing but one whole valid
// sequence of such a glyph.
TEST(CallerUtf8, OneSequenceToItsCp437Byte) {
  for (int b = 128; b < 256; ++b) {
    std::string wire;
    AppendUtf8(wire, Cp437ToUnicode(uint8_t(b)));
    EXPECT_EQ(Cp437OfUtf8(wire), std::optional<uint8_t>(uint8_t(b))) << b;
  }
  for (std::string_view not_one : {"", "A", "\xA9", "\xC3", "\xC3\xA9\xA9", "\xC3x", "\xE2\x96", "\xC0\xAF",
                                   "\xED\xA0\x80", "\xE2\x82\xAC", "\xC2\xA7", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80"})
    EXPECT_EQ(Cp437OfUtf8(not_one), std::nullopt) << testing::PrintToString(std::string(not_one));
}

TEST(CallerUtf8, AnUnfinishedSequenceWaits) {
  Utf8Decoder d;
  std::string out;
  d.Feed(0xF0, out);
  d.Feed(0x9F, out);
  EXPECT_TRUE(d.Pending());
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace parlance
