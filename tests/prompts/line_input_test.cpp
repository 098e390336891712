// The caller's line editor: field sequences per terminal, modes, limits, Esc,
// backspace, word wrap and carrier loss.
#include "prompts/line_input.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/context.h"
#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::TestDoor;

// Ansi and Avatar make the editor draw a coloured field with fill characters and redraw it at the
// end. Plain gets only echo and erasure, and the constructor makes no setup call for it.
enum class Term { Plain, Ansi, Avatar };

struct Editor : TestDoor {
  explicit Editor(Term t) {
    // The counter is an int because an 8-bit one would wrap after 255 and never end the loop. 127
    // is left out since DEL has to work as backspace, not as text.
    for (int c = 32; c <= 255; ++c)
      if (c != 127) ctx.vars.DefaultInputChars += char(c);
    if (t == Term::Ansi) Ansi();
    if (t == Term::Avatar) Avatar();
  }
  // All keys are queued before the editor starts, so a case needs no timing of its own. One Editor
  // can be used for several calls, but the port's sent bytes then add up.
  LineInput Edit(const LineInputSettings& s, std::string_view caller_keys) {
    port->Feed(caller_keys);
    // An Esc that ends the keys is a key once the gap of a sequence passed.
    if (!caller_keys.empty() && caller_keys.back() == '\x1b') waiter.steps.push_back(testing::FakeWaiter::kTimesOut);
    return DoorInputLine(ctx, s);
  }
  // Keeps only the text. Tests that care about Escaped, BackedOut or WrapText must call Edit.
  std::string Run(const LineInputSettings& s, std::string_view caller_keys) {
    return Edit(s, caller_keys).Text;
  }
};

// The expected strings depend on these colours: 15 on 1 goes out as 1;37;44 in ANSI and as
// attribute 0x1F (1 * 16 + 15) in Avatar, while 7 on 0 gives 0;37;40 and 0x07.
LineInputSettings Field(uint8_t max_len) {
  LineInputSettings s;
  s.MaxLen = max_len;
  s.LineFg = 15;
  s.LineBg = 1;
  s.EndFg = 7;
  s.EndBg = 0;
  return s;
}

// The length must match the Field(5) used by the sequence test; cases that change MaxLen build
// their own run of fill characters.
const std::string kFill5(5, '\xB0');

struct SequenceCase {
  const char* name;
  Term term;
  // Null leaves the Field settings alone. It has to be tested before the call, as calling an empty
  // std::function throws.
  std::function<void(LineInputSettings&)> tweak;
  std::string keys;
  std::string result;
  std::string sent;  // everything the caller receives
};

TEST(LineInput, SendsTheExactFieldSequences) {
  // In the first case five fill characters are drawn, the cursor goes back 5, "ab" is echoed, and
  // after the end colour it goes back 2 to write "ab" padded to five columns. In the plain wrap
  // case "worl" is erased by 4 backspaces and 4 spaces, leaving the cursor at the end of the 10
  // columns, so padding adds nothing. Literals are split where a letter such as a or b would
  // otherwise be read as part of the hex escape before it.
  const std::vector<SequenceCase> cases = {
      {"ansi field, text and final redraw", Term::Ansi, nullptr, "ab\r", "ab",
       "\x1b[1;37;44m" + kFill5 + "\x1b[5D" "ab" "\x1b[0;37;40m" "\x1b[2D" "ab   "},
      {"avatar field as repeat codes", Term::Avatar, nullptr, "ab\r", "ab",
       "\x16\x01\x1F" "\x19\xB0\x05" "\x19\x08\x05" "ab" "\x16\x01\x07" "\x19\x08\x02" "ab   "},
      {"plain echo, backspace is 8 space 8", Term::Plain, nullptr, "ab\b\r", "a", "ab\b \b"},
      {"delete works as backspace", Term::Plain, nullptr, "ab\x7f\r", "a", "ab\b \b"},
      {"ansi backspace uses the fill character", Term::Ansi, nullptr, "a\b\r", "",
       "\x1b[1;37;44m" + kFill5 + "\x1b[5D" "a\b\xB0\b" "\x1b[0;37;40m" "     "},
      {"ansi esc erases the text and blanks the field", Term::Ansi, nullptr, "abc\x1b", "",
       "\x1b[1;37;44m" + kFill5 + "\x1b[5D" "abc" "\b\b\b\xB0\xB0\xB0\b\b\b" "\x1b[0;37;40m" "     "},
      {"avatar esc erases with repeat codes", Term::Avatar, nullptr, "abc\x1b", "",
       "\x16\x01\x1F" "\x19\xB0\x05" "\x19\x08\x05" "abc" "\x19\x08\x03\x19\xB0\x03\x19\x08\x03"
       "\x16\x01\x07" "     "},
      {"backspace on an empty field backs out", Term::Ansi,
       [](LineInputSettings& s) { s.BackspaceExits = true; }, "\b", "",
       "\x1b[1;37;44m" + kFill5 + "\x1b[5D" "\x1b[0;37;40m" "     " "\x1b[5D"},
      {"plain word wrap erases the carried word", Term::Plain,
       [](LineInputSettings& s) { s.MaxLen = 10; s.WordWrap = true; }, "hello worl", "hello",
       "hello worl\b\b\b\b    "},
      {"ansi word wrap, redraw from the field's start", Term::Ansi,
       [](LineInputSettings& s) { s.MaxLen = 10; s.WordWrap = true; }, "hello worl", "hello",
       "\x1b[1;37;44m" + std::string(10, '\xB0') + "\x1b[10D" "hello worl" "\x1b[4D\xB0\xB0\xB0\xB0"
       "\x1b[0;37;40m" "\x1b[10D" "hello     "},
      {"password: stars only, star ruler at the end", Term::Ansi,
       [](LineInputSettings& s) { s.InputMode = 8; }, "pw\r", "PW",
       "\x1b[1;37;44m" + kFill5 + "\x1b[5D" "**" "\x1b[0;37;40m" "\x1b[2D" "**   "},
      {"password ruler: spaces after the 78th star", Term::Ansi,
       [](LineInputSettings& s) { s.InputMode = 8; s.MaxLen = 80; }, std::string(80, 'x') + "\r",
       std::string(80, 'X'),
       "\x1b[1;37;44m" + std::string(80, '\xB0') + "\x1b[80D" + std::string(80, '*') +
           "\x1b[0;37;40m" "\x1b[80D" + std::string(78, '*') + "  "},
      {"initial text is cut and shown", Term::Plain,
       [](LineInputSettings& s) { s.Initial = "abcdefgh"; }, "\r", "abcde", "abcde"},
      {"plain pad field", Term::Plain, [](LineInputSettings& s) { s.PadField = true; }, "ab\r",
       "ab", "ab   "},
      {"plain pad field after a wrap: the cursor is already at the end", Term::Plain,
       [](LineInputSettings& s) { s.MaxLen = 10; s.WordWrap = true; s.PadField = true; },
       "hello worl", "hello", "hello worl\b\b\b\b    "},
      {"new line after", Term::Plain, [](LineInputSettings& s) { s.NewLineAfter = true; }, "ab\r",
       "ab", "ab\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new door for each case, so the sent bytes hold this case's output alone and the field
    // starts in the first column.
    Editor door(c.term);
    LineInputSettings s = Field(5);
    if (c.tweak) c.tweak(s);
    EXPECT_EQ(door.Run(s, c.keys), c.result);
    EXPECT_EQ(door.port->sent, c.sent);
    EXPECT_EQ(door.waiter.stalled, 0);
  }
}

struct TextCase {
  const char* name;
  std::function<void(LineInputSettings&)> tweak;
  std::string keys;
  std::string result;
};

TEST(LineInput, ModesAndLimitsShapeTheText) {
  // The inner lambda captures m by value, because it runs long after the outer call has returned.
  auto mode = [](uint8_t m) { return [m](LineInputSettings& s) { s.InputMode = m; }; };
  // Refused keys are skipped and editing goes on. With MinLen 3 the first Enter comes at length 2
  // and is ignored; "c" makes it 3 and the second Enter ends the line. With MaxSpaces 1 the second
  // space of "John Smith x" is refused, so the x joins "Smith".
  const std::vector<TextCase> cases = {
      {"mode 0 takes anything printable", mode(0), "a\x01" "B\xE1~\r", "aB\xE1~"},
      {"mode 1 upper case", mode(1), "abC\r", "ABC"},
      {"mode 2 lower case", mode(2), "AbC\r", "abc"},
      {"mode 3 proper case", mode(3), "mARY aNN\r", "Mary Ann"},
      {"mode 4 letters and space", mode(4), "a1b c\xE1\r", "ab c"},
      {"mode 5 refuses letters", mode(5), "12.5x*3\r", "12.5*3"},
      {"mode 6 refuses the space", mode(6), " a b\r", "ab"},
      {"mode 7 digits", mode(7), "1a2-\r", "12"},
      {"mode 8 upper-cases", mode(8), "ab\r", "AB"},
      {"unknown mode is mode 0", mode(42), "aB\r", "aB"},
      {"text stops at MaxLen", [](LineInputSettings& s) { s.MaxLen = 5; }, "abcdefg\r", "abcde"},
      {"MinLen holds Enter back", [](LineInputSettings& s) { s.MinLen = 3; }, "ab\rc\r", "abc"},
      {"MinSpaces holds Enter back", [](LineInputSettings& s) { s.MinSpaces = 1; },
       "John\r Smith\r", "John Smith"},
      {"MaxSpaces refuses a further inner space",
       [](LineInputSettings& s) { s.MaxSpaces = 1; }, "John Smith x\r",
       "John Smithx"},
      {"trailing spaces do not count", [](LineInputSettings& s) { s.MaxSpaces = 1; },
       "John  \r", "John  "},
      // The backspace behind the Esc (nothing to take back) keeps it from
      // making Alt-c with the c.
      {"Esc without EscAborts only clears",
       [](LineInputSettings& s) { s.EscAborts = false; }, "ab\x1b\b" "cd\r", "cd"},
      {"Alt-c as Esc and c is no key", nullptr, "ab\x1b" "cd\r", "abd"},
      {"UTF-8 typed into a CP437 line", nullptr, "Caf\xC3\xA9 \xE2\x96\x88\r", "Caf\x82 \xDB"},
      {"Ctrl-Y clears the line", nullptr, "ab\x19" "cd\r", "cd"},
      {"backspace on empty without BackspaceExits goes on", nullptr, "\bab\r", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor door(Term::Plain);
    // Twenty columns are more than any input here needs, so only the case that lowers MaxLen
    // reaches the limit.
    LineInputSettings s = Field(20);
    if (c.tweak) c.tweak(s);
    const LineInput r = door.Edit(s, c.keys);
    EXPECT_EQ(r.Text, c.result);
    // This matters for the cases with an Esc among their keys: clearing the line or dropping an
    // Alt key must not be reported as an abort.
    EXPECT_FALSE(r.Escaped);
    EXPECT_EQ(door.waiter.stalled, 0);
  }
}

// The same door and settings serve every call, so a flag or wrapped word left over from one call
// would show in the next.
TEST(LineInput, EachCallReturnsHowItEnded) {
  Editor door(Term::Plain);
  LineInputSettings s = Field(10);
  s.WordWrap = true;
  s.BackspaceExits = true;
  LineInput r = door.Edit(s, "hello worl");
  EXPECT_EQ(r.Text, "hello");
  // The tenth character fills the field and ends the call without Enter. The text is split at the
  // space, which lands in neither part.
  EXPECT_EQ(r.WrapText, "worl");
  r = door.Edit(s, "\x1b");
  EXPECT_EQ(r.Text, "");
  EXPECT_TRUE(r.Escaped);
  EXPECT_EQ(r.WrapText, "");
  r = door.Edit(s, "\b");
  EXPECT_EQ(r.Text, "");
  EXPECT_TRUE(r.BackedOut);
  EXPECT_FALSE(r.Escaped);
  // A full field that is one word wraps nothing but still ends.
  r = door.Edit(s, "helloworld");
  EXPECT_EQ(r.Text, "helloworld");
  EXPECT_EQ(r.WrapText, "");
}

// The key arrives as 0 and then 72. The zero adds nothing to the text, and 72 is the code of 'H',
// which is taken like a typed letter.
TEST(LineInput, LocalExtendedKeyTypesItsScanCode) {
  Editor door(Term::Plain);
  door.keyboard.Extended(72);  // Up arrow
  door.keyboard.Type("\r");
  EXPECT_EQ(DoorInputLine(door.ctx, Field(5)).Text, "H");
}

TEST(LineInput, CarrierLossReturnsAtOnceWithoutRedraw) {
  Editor door(Term::Ansi);
  // There is no Enter and two characters do not fill five columns, so only the lost carrier can
  // end the call. What was typed so far is still returned.
  EXPECT_EQ(door.Run(Field(5), "ab"), "ab");
  EXPECT_FALSE(door.ctx.caller.Online);
  // The fill characters after the text are still on the local screen.
  EXPECT_EQ(door.Row(1).substr(0, 5), "ab\xB0\xB0\xB0");
}

}  // namespace
}  // namespace parlance
