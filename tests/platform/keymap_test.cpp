// Terminal key sequences as xterm, tmux, rxvt and the Linux console send
// them, mapped to the PC keyboard's bytes.
#include "terminal/keymap.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace parlance {
namespace {

// Checks how terminal key sequences and UTF-8 characters become the bytes a PC keyboard delivers:
// one byte for a plain key, or a zero byte and a scan code for an extended one. Ext builds the
// extended form from a braced list, which keeps the zero as a character; in parentheses it would
// be read as a count and give an empty string. Tables feed PcKeyBytes one whole key per call,
// AltScan and MetaScan are tried directly, and the last test runs KnownKeySequences back through
// PcKeyBytes.
std::string Ext(uint8_t scan) { return std::string{'\0', char(scan)}; }

TEST(Keymap, RealTerminalSequences) {
  // The sequence is a std::string, not a C string, so that a lone zero byte can be a case; an
  // empty `want` means the key is dropped.
  struct Case { const char* terminal; std::string sent; std::string want; };
  // An octal escape takes at most three digits, so "\0331" is ESC and then the digit 1, giving
  // Alt-1 as a zero byte and 120. ESC by itself stays the Escape key, while a UTF-8 character cut
  // short (C3 alone) or one with no CP437 glyph (E2 82 AC, the euro sign) gives nothing.
  const std::vector<Case> cases = {
      {"xterm", "\033OA", Ext(72)},       {"xterm", "\033[B", Ext(80)},
      {"xterm", "\033OD", Ext(75)},       {"xterm", "\033[C", Ext(77)},
      {"xterm", "\033OH", Ext(71)},       {"xterm", "\033OF", Ext(79)},
      {"xterm", "\033[2~", Ext(82)},      {"xterm", "\033[3~", Ext(83)},
      {"xterm", "\033[5~", Ext(73)},      {"xterm", "\033[6~", Ext(81)},
      {"xterm", "\033OP", Ext(59)},       {"xterm", "\033OS", Ext(62)},
      {"xterm", "\033[15~", Ext(63)},     {"xterm", "\033[20~", Ext(67)},
      {"xterm", "\033[21~", Ext(68)},     {"xterm", "\033[1;5D", Ext(115)},
      {"xterm", "\033[1;5C", Ext(116)},   {"xterm", "\033[1;5H", Ext(119)},
      {"xterm", "\033[1;5F", Ext(117)},   {"xterm", "\033[5;5~", Ext(132)},
      {"xterm", "\033[6;5~", Ext(118)},   {"xterm", "\033OM", "\r"},
      {"tmux", "\033[1~", Ext(71)},       {"tmux", "\033[4~", Ext(79)},
      {"tmux", "\033[1;5D", Ext(115)},    {"tmux", "\033h", Ext(35)},
      {"linux", "\033[[A", Ext(59)},      {"linux", "\033[[E", Ext(63)},
      {"linux", "\033[17~", Ext(64)},     {"linux", "\033[1~", Ext(71)},
      {"linux", "\033[A", Ext(72)},       {"linux", "\033j", Ext(36)},
      {"rxvt", "\033[11~", Ext(59)},      {"rxvt", "\033[7~", Ext(71)},
      {"rxvt", "\033Od", Ext(115)},       {"rxvt", "\033[8^", Ext(117)},
      {"any", "\033l", Ext(38)},          {"any", "\033u", Ext(22)},
      {"any", "\033c", Ext(46)},          {"any", "\033a", Ext(30)},
      {"any", "\033L", Ext(38)},          {"any", "\0331", Ext(120)},
      {"any", "\0339", Ext(128)},         {"any", "\0330", Ext(129)},
      {"any", "\r", "\r"},                {"any", "\x7f", "\b"},
      {"any", "\b", "\b"},                {"any", "\033", "\033"},
      {"any", "\x03", "\x03"},            {"any", "\x10", "\x10"},
      {"any", "a", "a"},                  {"any", "\xC3\xA9", "\x82"},
      {"any", "\xE2\x96\x91", "\xB0"},
      // Nothing the door knows:
      {"xterm", "\033[1;3D", ""},         {"any", "\033[99~", ""},
      {"any", std::string(1, '\0'), ""},  {"any", "\033!", ""},
      {"any", "\xC2\x85", ""},            {"any", "\xE2\x82\xAC", ""},
      {"any", "\xC3", ""},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(PcKeyBytes(t.sent), t.want) << t.terminal << " " << testing::PrintToString(t.sent);
  }
}

// Every key the field editor acts on, as each terminal family sends it.
TEST(Keymap, FieldEditorKeysFromEveryTerminal) {
  struct Case { const char* terminal; std::vector<std::pair<std::string, uint8_t>> keys; };
  // One key has several spellings: Home is ESC [ H from xterm, ESC [ 1 ~ from tmux and the Linux
  // console, and ESC [ 7 ~ from rxvt, all scan 71.
  const std::vector<Case> cases = {
      {"xterm", {{"\033[A", 72}, {"\033[B", 80}, {"\033[D", 75}, {"\033[C", 77}, {"\033[H", 71},
                 {"\033[F", 79}, {"\033[2~", 82}, {"\033[3~", 83}, {"\033[5~", 73}, {"\033[6~", 81},
                 {"\033[1;5D", 115}, {"\033[1;5C", 116}, {"\033[1;5H", 119}, {"\033[1;5F", 117},
                 {"\033[5;5~", 132}, {"\033[6;5~", 118}, {"\033OP", 59}, {"\033OQ", 60},
                 {"\033OR", 61}, {"\033OS", 62}, {"\033[15~", 63}, {"\033[17~", 64},
                 {"\033[18~", 65}, {"\033[19~", 66}, {"\033[20~", 67}, {"\033[21~", 68}}},
      {"tmux", {{"\033OA", 72}, {"\033OB", 80}, {"\033OD", 75}, {"\033OC", 77}, {"\033[1~", 71},
                {"\033[4~", 79}, {"\033[2~", 82}, {"\033[3~", 83}, {"\033[5~", 73}, {"\033[6~", 81},
                {"\033[1;5D", 115}, {"\033[1;5C", 116}, {"\033[1;5H", 119}, {"\033[1;5F", 117},
                {"\033[5;5~", 132}, {"\033[6;5~", 118}, {"\033OP", 59}, {"\033[21~", 68}}},
      {"rxvt", {{"\033[A", 72}, {"\033[B", 80}, {"\033[D", 75}, {"\033[C", 77}, {"\033[7~", 71},
                {"\033[8~", 79}, {"\033[2~", 82}, {"\033[3~", 83}, {"\033[5~", 73}, {"\033[6~", 81},
                {"\033Od", 115}, {"\033Oc", 116}, {"\033[7^", 119}, {"\033[8^", 117},
                {"\033[5^", 132}, {"\033[6^", 118}, {"\033[11~", 59}, {"\033[12~", 60},
                {"\033[13~", 61}, {"\033[14~", 62}, {"\033[15~", 63}, {"\033[21~", 68}}},
      {"linux", {{"\033[A", 72}, {"\033[B", 80}, {"\033[D", 75}, {"\033[C", 77}, {"\033[1~", 71},
                 {"\033[4~", 79}, {"\033[2~", 82}, {"\033[3~", 83}, {"\033[5~", 73}, {"\033[6~", 81},
                 {"\033[[A", 59}, {"\033[[B", 60}, {"\033[[C", 61}, {"\033[[D", 62},
                 {"\033[[E", 63}, {"\033[17~", 64}, {"\033[21~", 68}}},
  };
  for (const Case& t : cases) {
    for (const auto& [sent, scan] : t.keys)
      EXPECT_EQ(PcKeyBytes(sent), Ext(scan)) << t.terminal << " " << testing::PrintToString(sent);
  }
}

TEST(Keymap, AltLettersFollowThePcScanTable) {
  const std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
  // Scan codes follow the keyboard's rows, not the alphabet: Q to P are 16 to 25, A to L 30 to 38,
  // Z to M 44 to 50, so no offset from 'a' could replace the table.
  const uint8_t scans[] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(AltScan(letters[i]), scans[i]) << letters[i];
    EXPECT_EQ(AltScan(char(letters[i] - 'a' + 'A')), scans[i]) << letters[i];
  }
  // ESC [ opens the cursor and function key sequences above, so '[' has no Alt scan.
  EXPECT_EQ(AltScan('-'), 0);
  EXPECT_EQ(AltScan('['), 0);
}

TEST(Keymap, MetaAsTheEighthBitIsAlt) {
  // Taking 0x80 off gives the key: 0xE8 becomes 0x68, 'h', and 0xB1 becomes '1', with the same 120
  // as ESC 1 above. Values without that bit or above 0xFF give 0, as does 0xAD, whose '-' has no
  // Alt scan.
  const std::vector<std::pair<char32_t, uint8_t>> cases = {
      {0xE8, scan::kAltH}, {0xEA, scan::kAltJ}, {0xEC, scan::kAltL}, {0xF5, scan::kAltU},
      {0xC8, scan::kAltH},  // Meta with Shift
      {0xB1, 120},          // Meta-1
      {0xAD, 0}, {'h', 0}, {0x7F, 0}, {0x100, 0}, {0x20AC, 0},
  };
  for (const auto& [c, scan] : cases) EXPECT_EQ(MetaScan(c), scan) << std::hex << uint32_t(c);
}

TEST(Keymap, EveryKnownSequenceMeansOneKey) {
  std::set<std::string> seen;
  for (const std::string& seq : KnownKeySequences()) {
    EXPECT_TRUE(seen.insert(seq).second) << testing::PrintToString(seq);
    // A lone byte here would clash with a plain key, above all ESC, which has to stay Escape.
    EXPECT_GT(seq.size(), 1u);
    EXPECT_FALSE(PcKeyBytes(seq).empty()) << testing::PrintToString(seq);
  }
}

}  // namespace
}  // namespace parlance
