// The CP437 glyph table and the UTF-8 form of CP437 lines.
#include "util/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace parlance {
namespace {

TEST(Cp437, SpotChecksAcrossTheTable) {
  struct Case { uint8_t byte; char32_t glyph; };
  const std::vector<Case> cases = {
      {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x0A, U'◙'}, {0x0D, U'♪'}, {0x1B, U'←'},
      {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0x9B, U'¢'}, {0xB0, U'░'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'},
      {0xFF, U'\u00A0'},
  };
  for (const Case& t : cases) EXPECT_EQ(Cp437ToUnicode(t.byte), t.glyph) << int(t.byte);
}

// Every byte draws as a printable glyph (never a control code a terminal
// would act on), and no two bytes share one except the blanks.
TEST(Cp437, EveryByteIsAPrintableDistinctGlyph) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const char32_t u = Cp437ToUnicode(uint8_t(b));
    EXPECT_GE(u, U' ') << b;
    EXPECT_FALSE(u >= 0x7F && u <= 0x9F) << b;
    if (b != 0x00) {
      EXPECT_TRUE(seen.insert(u).second) << "duplicate glyph at " << b;
    }
  }
}

TEST(Cp437, HighHalfRoundTripsThroughUnicode) {
  for (int b = 0x80; b < 0x100; ++b) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(uint8_t(b))), uint8_t(b)) << b;
  }
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\u0085'), std::nullopt);
}

TEST(Cp437, LinesBecomeUtf8) {
  EXPECT_EQ(Cp437ToUtf8("\xFE Writing"), "■ Writing");
  EXPECT_EQ(Cp437ToUtf8(std::string_view("\x01\x00\xB0z", 4)), "☺ ░z");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

}  // namespace
}  // namespace parlance
