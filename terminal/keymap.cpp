// Terminal key sequences and the PC scan code table.
#include "terminal/keymap.h"

#include "util/cp437.h"

namespace parlance {
namespace {

// Turns what a terminal sends for one key press into PC key bytes. PcKeyBytes sorts the input by
// form: a lone ASCII byte, ESC and one byte for Alt, an escape sequence from the table, and last a
// UTF-8 character. KnownKeySequences lists the table and the Alt pairs for the terminal to
// register, and the terminal passes each one back through PcKeyBytes, so a new table row serves
// both.
struct Sequence {
  std::string_view sent;
  uint8_t scan;  // 0: the ordinary key in `plain`
  uint8_t plain = 0;
};

// Normal and application cursor modes, the VT220 editing keys that tmux and the
// Linux console use, xterm's modifier form, and rxvt's variants.
constexpr Sequence kSequences[] = {
    {"\033[A", scan::kUp},         {"\033OA", scan::kUp},
    {"\033[B", scan::kDown},       {"\033OB", scan::kDown},
    {"\033[C", scan::kRight},      {"\033OC", scan::kRight},
    {"\033[D", scan::kLeft},       {"\033OD", scan::kLeft},
    {"\033[H", scan::kHome},       {"\033OH", scan::kHome},
    {"\033[1~", scan::kHome},      {"\033[7~", scan::kHome},
    {"\033[F", scan::kEnd},        {"\033OF", scan::kEnd},
    {"\033[4~", scan::kEnd},       {"\033[8~", scan::kEnd},
    {"\033[2~", scan::kIns},       {"\033[3~", scan::kDel},
    {"\033[5~", scan::kPgUp},      {"\033[6~", scan::kPgDn},
    {"\033OP", scan::kF1},         {"\033[11~", scan::kF1},     {"\033[[A", scan::kF1},
    {"\033OQ", scan::kF1 + 1},     {"\033[12~", scan::kF1 + 1}, {"\033[[B", scan::kF1 + 1},
    {"\033OR", scan::kF1 + 2},     {"\033[13~", scan::kF1 + 2}, {"\033[[C", scan::kF1 + 2},
    {"\033OS", scan::kF1 + 3},     {"\033[14~", scan::kF1 + 3}, {"\033[[D", scan::kF1 + 3},
    {"\033[15~", scan::kF1 + 4},   {"\033[[E", scan::kF1 + 4},
    {"\033[17~", scan::kF1 + 5},   {"\033[18~", scan::kF1 + 6},
    {"\033[19~", scan::kF1 + 7},   {"\033[20~", scan::kF1 + 8},
    {"\033[21~", scan::kF1 + 9},   {"\033[23~", scan::kF11},
    {"\033[24~", scan::kF12},
    {"\033[1;5D", scan::kCtrlLeft},   {"\033Od", scan::kCtrlLeft},
    {"\033[1;5C", scan::kCtrlRight},  {"\033Oc", scan::kCtrlRight},
    {"\033[1;5H", scan::kCtrlHome},   {"\033[7^", scan::kCtrlHome},
    {"\033[1;5F", scan::kCtrlEnd},    {"\033[8^", scan::kCtrlEnd},
    {"\033[5;5~", scan::kCtrlPgUp},   {"\033[5^", scan::kCtrlPgUp},
    {"\033[6;5~", scan::kCtrlPgDn},   {"\033[6^", scan::kCtrlPgDn},
    {"\033[Z", scan::kShiftTab},
    {"\033OM", 0, 13},  // keypad Enter in application mode
};

// Alt with a letter gives the scan code of the letter's key, by keyboard row.
constexpr std::string_view kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// Codes run on along a row, so 'd', at index 2 of the second row, is 30 + 2 = 32. The order must
// match kLetterRows.
constexpr uint8_t kRowFirstScan[] = {16, 30, 44};

// Decodes s as exactly one UTF-8 character.
std::optional<char32_t> OneUtf8Char(std::string_view s) {
  // Needs a non-empty s; PcKeyBytes has returned by then for an empty one.
  const auto b0 = uint8_t(s[0]);
  int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || int(s.size()) != len) return std::nullopt;
  // The mask strips the length bits from the lead byte: C3 A9 gives 3, then 3 << 6 | 0x29 =
  // U+00E9.
  char32_t u = b0 & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    const auto b = uint8_t(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    u = (u << 6) | (b & 0x3F);
  }
  return u;
}

}  // namespace

std::string ExtendedKey(uint8_t scan_code) { return std::string{'\0', char(scan_code)}; }

uint8_t AltScan(char c) {
  // The digits follow the keyboard row, where 0 comes after 9: '1' is 120, '9' is 128 and '0' is
  // 129.
  if (c >= '1' && c <= '9') return uint8_t(120 + (c - '1'));
  if (c == '0') return 129;
  if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  for (int row = 0; row < 3; ++row) {
    const auto at = kLetterRows[row].find(c);
    if (at != std::string_view::npos) return uint8_t(kRowFirstScan[row] + at);
  }
  return 0;
}

uint8_t MetaScan(char32_t c) {
  // Without the lower bound a plain 'h' would count as Alt-H, since the terminal tries MetaScan
  // before PcKeyForChar. U+00E8 becomes 'h', scan code 35.
  if (c < 0x80 || c > 0xFF) return 0;
  return AltScan(char(c & 0x7F));
}

std::optional<uint8_t> PcKeyForChar(char32_t c) {
  if (c == 0) return std::nullopt;
  if (c == 127) return 8;
  return UnicodeToCp437(c);
}

std::string PcKeyBytes(std::string_view sent) {
  if (sent.empty()) return {};
  // A lone ESC is taken here as byte 27; a lone byte from 0x80 up falls through and gives nothing.
  if (sent.size() == 1 && uint8_t(sent[0]) < 0x80) {
    const auto key = PcKeyForChar(uint8_t(sent[0]));
    return key ? std::string(1, char(*key)) : std::string();
  }
  // Two-byte ESC pairs end here, known or not, so a table row must be at least three bytes long to
  // be reached.
  if (sent.size() == 2 && sent[0] == '\033') {
    const uint8_t alt = AltScan(sent[1]);
    return alt ? ExtendedKey(alt) : std::string();
  }
  for (const Sequence& s : kSequences) {
    if (s.sent == sent) return s.scan ? ExtendedKey(s.scan) : std::string(1, char(s.plain));
  }
  if (const auto u = OneUtf8Char(sent)) {
    const auto key = PcKeyForChar(*u);
    // A code below 0x80 is dropped, as the door would read that byte as an ASCII or control key.
    if (key && *key >= 0x80) return std::string(1, char(*key));
  }
  return {};
}

std::vector<std::string> KnownKeySequences() {
  std::vector<std::string> out;
  for (const Sequence& s : kSequences) out.emplace_back(s.sent);
  for (char c = '0'; c <= '9'; ++c) out.push_back(std::string{'\033', c});
  for (char c = 'a'; c <= 'z'; ++c) {
    // Both cases are listed because the terminal sends different bytes for them, though AltScan
    // gives them one scan code.
    out.push_back(std::string{'\033', c});
    out.push_back(std::string{'\033', char(c - 'a' + 'A')});
  }
  return out;
}

}  // namespace parlance
