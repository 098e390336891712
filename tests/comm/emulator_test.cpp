// Scripted cases for the local ANSI/Avatar renderers: bytes in, the cells,
// cursor and attribute they leave on a 24-row window over a status row.
#include "emulator/emulator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "comm/door_output.h"
#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

// Checks what the Plain, ANSI and Avatar renderers leave on the screen for scripted input. A table
// of cases is fed to a bare console, byte by byte and as whole texts, and ExpectScreen compares
// the cursor, attribute, chosen cells and bell count. The same inputs, plus three composed
// screens, then go through DoorSend whole, cut in two at each position and one byte at a time, and
// the resulting pictures must be equal. Parser state carries over from one byte to the next, so
// each run starts on a fresh screen.
enum class R { Plain, Ansi, Avatar };

// A console set up as during a run: the window is rows 1-24 and row 25
// holds the operator's status line, which no caller byte may touch. The
// configured defaults (light cyan on blue, 1Bh) differ from the start
// attribute (07h) so that every use of them shows.
struct Screen {
  // Declared before the emulator because members are built in this order and the emulator's
  // constructor is given the console.
  Console con;
  Emulator emu;
  // Counted by a callback that holds this Screen's address, so a copied Screen would go on
  // counting in the original.
  int chirps = 0;

  Screen() : emu(con, [this] { ++chirps; }) {
    emu.Init();
    emu.LocalDefaultFg = 11;
    emu.LocalDefaultBg = 1;
    con.SetWindow(1, 1, 80, 24);
    // Row 25 lies below the window set above, yet SetCell still reaches it. StatusRowIntact later
    // looks for the same S and 70h.
    for (int x = 1; x <= kScreenCols; ++x) con.SetCell(x, 25, 'S', 0x70);
  }
  void Feed(R r, std::string_view bytes) {
    for (char ch : bytes) {
      // Plain char may be signed; without the cast a byte such as C9h could reach the comparison
      // below as a negative number.
      uint8_t c = uint8_t(ch);
      if (r == R::Plain) emu.PlainPut(c);
      else if (r == R::Ansi) emu.AnsiPut(c);
      else emu.AvatarPut(c);
    }
  }
  // The whole text at once, as door output hands it over.
  void FeedWhole(R r, std::string_view bytes) {
    if (r == R::Plain) emu.PlainWrite(bytes);
    else if (r == R::Ansi) emu.AnsiWrite(bytes);
    else emu.AvatarWrite(bytes);
  }
  // Compares characters and attributes, so a scroll or clear that only recolours the row is
  // noticed too.
  bool StatusRowIntact() const {
    for (int x = 1; x <= kScreenCols; ++x)
      if (con.CharAt(x, 25) != 'S' || con.AttrAt(x, 25) != 0x70) return false;
    return true;
  }
};

// Builds command bytes from numbers. A zero argument stays in the string, where a plain literal
// would end, and a letter after a code cannot be taken as part of a hex escape: B({22, 99}) is two
// bytes, 16h and the letter c.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}
// A std::string and not a literal, so that E + "5m" joins text.
const std::string E = "\x1b[";

// Characters starting at (x, y); attr -1 leaves their attributes unchecked.
struct Run {
  // Both count from 1, as the console does. A run stays on one row, and blanks at its end check
  // that nothing was drawn beyond the text.
  int x, y;
  std::string text;
  int attr = -1;
};

struct Case {
  const char* name;
  R r;
  std::string in;
  int x, y;  // cursor afterwards
  int attr;  // current attribute afterwards, -1 unchecked
  std::vector<Run> runs;
  // Zero unless a case says otherwise, so an unexpected bell fails any case.
  int chirps = 0;
};

void ExpectScreen(const Screen& s, const Case& c) {
  EXPECT_EQ(s.con.WhereX(), c.x) << c.name;
  EXPECT_EQ(s.con.WhereY(), c.y) << c.name;
  if (c.attr >= 0) {
    EXPECT_EQ(int(s.con.Attr()), c.attr) << c.name;
  }
  for (const Run& run : c.runs) {
    for (std::size_t i = 0; i < run.text.size(); ++i) {
      int x = run.x + int(i);
      // Both sides are widened to int through an unsigned byte, so characters from 80h up compare
      // correctly and a failure prints numbers instead of raw control codes.
      EXPECT_EQ(int(s.con.CharAt(x, run.y)), int(uint8_t(run.text[i])))
          << c.name << " at " << x << "," << run.y;
      if (run.attr >= 0) {
        EXPECT_EQ(int(s.con.AttrAt(x, run.y)), run.attr) << c.name << " at " << x << "," << run.y;
      }
    }
  }
  EXPECT_EQ(s.chirps, c.chirps) << c.name;
  // Checked after each case, whatever it was about, since clears, scrolls and clipped areas could
  // all spill into row 25.
  EXPECT_TRUE(s.StatusRowIntact()) << c.name;
}

// Shows how far a screen scrolled: after one row "two" is on row 1 and row 2 is blank, while a
// second scroll would have pushed it off the top.
const std::string kTwoRows = "one\r\ntwo";  // "two" ends on row 2, col 4

// Attributes hold the background in the high digit and the foreground in the low one, in DOS
// order. So 1;33;44 is bold 8 plus DOS brown 6 on blue 1, giving 1Eh. Blink is the top bit: 07h
// becomes 87h, a second 5 leaves it, and 32 changes only the colour, giving 82h. Code 7 flips all
// eight bits, 07h to F8h.
const std::vector<Case>& Cases() {
  // The length cases turn on 255 bytes. Esc, [ and 253 question marks reach 255 without a
  // terminator, so they are drawn with the m after them: 256 characters fill three rows of 80 and
  // 16 columns of the fourth, leaving the cursor in column 17. An Avatar pattern repeat has four
  // bytes besides its pattern, so 251 is the longest that fits. Its output is capped as well: "ab"
  // 200 times is cut from 400 to 255 characters, three rows and 15 columns.
  static const std::vector<Case> cases = {
      // ANSI colours.
      {"bold yellow on blue", R::Ansi, E + "1;33;44mX", 2, 1, 0x1E, {{1, 1, "X", 0x1E}}},
      {"0 is grey on black, not the defaults", R::Ansi, E + "1;33;44m" + E + "0mX", 2, 1, 0x07,
       {{1, 1, "X", 0x07}}},
      {"blink twice stays, a colour keeps it", R::Ansi, E + "5m" + E + "5m" + E + "32m", 1, 1, 0x82, {}},
      {"reset then colour drops blink", R::Ansi, E + "5m" + E + "0m" + E + "32m", 1, 1, 0x02, {}},
      {"7 inverts every bit", R::Ansi, E + "7m", 1, 1, 0xF8, {}},
      {"bold adds to a later colour", R::Ansi, E + "1m" + E + "31m", 1, 1, 0x0C, {}},
      {"8 is black on black", R::Ansi, E + "1;33;44m" + E + "8m", 1, 1, 0x00, {}},
      {"empty m resets", R::Ansi, E + "1;33;44m" + E + "m", 1, 1, 0x07, {}},
      {"fields after the sixth are ignored", R::Ansi, E + "0;0;0;0;0;0;1m", 1, 1, 0x07, {}},
      // ANSI cursor.
      {"H to a row", R::Ansi, E + "10H", 1, 10, -1, {}},
      {"H past the last row scrolls one row", R::Ansi, kTwoRows + E + "30H", 1, 24, -1,
       {{1, 1, "two"}, {1, 2, "   "}}},
      {"H one past the last row scrolls too", R::Ansi, kTwoRows + E + "25H", 1, 24, -1, {{1, 1, "two"}}},
      {"H row 0 stays", R::Ansi, E + "5;7H" + E + "0H", 7, 5, -1, {}},
      {"B past the bottom scrolls once, keeps the column", R::Ansi, kTwoRows + E + "23;5H" + E + "3B", 5,
       24, -1, {{1, 1, "two"}, {1, 2, "   "}}},
      {"B inside the window", R::Ansi, E + "3;4H" + E + "2B", 4, 5, -1, {}},
      {"A leaving the window stays", R::Ansi, E + "3;6H" + E + "5A", 6, 3, -1, {}},
      {"A defaults to one", R::Ansi, E + "3;6H" + E + "A", 6, 2, -1, {}},
      {"C 99 is one column", R::Ansi, E + "99C", 2, 1, -1, {}},
      {"D 0 is one column", R::Ansi, E + "1;10H" + E + "0D", 9, 1, -1, {}},
      {"C at the right edge stays", R::Ansi, E + "1;80H" + E + "C", 80, 1, -1, {}},
      {"f with a row only keeps the column", R::Ansi, E + "3;7H" + E + "5f", 7, 5, -1, {}},
      {"f with a column only keeps the row", R::Ansi, E + "3;7H" + E + ";10f", 10, 3, -1, {}},
      {"f outside the window stays", R::Ansi, E + "3;7H" + E + "25;1f", 7, 3, -1, {}},
      {"s and u", R::Ansi, E + "5;6H" + E + "s" + E + "10;20H" + E + "u", 6, 5, -1, {}},
      {"u before any s goes home", R::Ansi, E + "3;3H" + E + "u", 1, 1, -1, {}},
      // ANSI clearing.
      {"2J clears in the defaults", R::Ansi, "abc" + E + "2J", 1, 1, 0x1B,
       {{1, 1, "   ", 0x1B}, {80, 24, " ", 0x1B}}},
      {"J, 0J and 1J do nothing", R::Ansi, "abc" + E + "J" + E + "0J" + E + "1J", 4, 1, 0x07,
       {{1, 1, "abc", 0x07}}},
      {"K clears to the end whatever its parameter", R::Ansi, "ABCDE" + E + "1;3H" + E + "2K", 3, 1, -1,
       {{1, 1, "AB   "}}},
      // ANSI parsing.
      {"unsupported sequence runs to the next terminator", R::Ansi, E + "?7hHello", 5, 7, -1,
       {{1, 7, "ello "}, {1, 1, "    "}}},
      {"CR inside a sequence is dropped with it", R::Ansi, "AB" + E + "12\rX", 4, 1, -1, {{1, 1, "ABX"}}},
      {"ESC inside a sequence is part of it", R::Ansi, E + "1" + E + "2H", 1, 12, -1, {}},
      {"255 characters ending in a terminator still run", R::Ansi,
       E + "31m" + E + std::string(252, '?') + "m", 1, 1, 0x07, {{1, 1, " "}}},
      {"255 characters with no terminator are shown", R::Ansi, E + std::string(253, '?') + "m", 17, 4, -1,
       {{1, 1, "\x1b[??"}, {14, 4, "??m "}}},
      // Plain characters.
      {"LF keeps the column", R::Plain, "AB\nC", 4, 2, -1, {{1, 1, "AB "}, {3, 2, "C"}}},
      {"CR returns to column 1", R::Plain, "AB\rC", 2, 1, -1, {{1, 1, "CB"}}},
      {"BEL chirps and draws nothing", R::Plain, "A\x07" "B", 3, 1, -1, {{1, 1, "AB "}}, 1},
      {"TAB and NUL are glyphs", R::Plain, std::string("\t\0X", 3), 4, 1, -1, {{1, 1, std::string("\t\0X", 3)}}},
      {"BS moves left without erasing", R::Plain, "AB\b", 2, 1, -1, {{1, 1, "AB"}}},
      {"ESC is only a glyph to plain callers", R::Plain, E + "2J", 5, 1, 0x07, {{1, 1, "\x1b[2J"}}},
      {"LF on the last row scrolls in the default colours", R::Ansi,
       kTwoRows + E + "31;44m" + E + "24;5H\n", 5, 24, 0x14,
       {{1, 1, "two"}, {1, 24, "     ", 0x1B}, {80, 24, " ", 0x1B}}},
      {"FF clears in the defaults and ends bold", R::Ansi, "abc" + E + "1m\f" + E + "31m", 1, 1, 0x14,
       {{1, 1, "   ", 0x1B}}},
      // Avatar.
      {"Ctrl-Y repeats a character", R::Avatar, B({25, 'A', 5}), 6, 1, -1, {{1, 1, "AAAAA "}}},
      {"Ctrl-Y with count 0 draws nothing", R::Avatar, B({25, 'A', 0}) + "B", 2, 1, -1, {{1, 1, "B "}}},
      {"Ctrl-Y repeats control codes as such", R::Avatar, B({25, '\n', 3}), 1, 4, -1, {{1, 1, " "}}},
      {"Ctrl-V Ctrl-A clears the blink bit", R::Avatar, B({22, 1, 0x9F}) + "X", 2, 1, 0x1F, {{1, 1, "X", 0x1F}}},
      {"Ctrl-V Ctrl-B sets it", R::Avatar, B({22, 1, 0x1F, 22, 2}), 1, 1, 0x9F, {}},
      {"arguments are not control codes", R::Avatar, B({22, 8, 10, 12}), 12, 10, -1, {}},
      {"pattern repeat", R::Avatar, B({22, 25, 2, 'x', 'y', 3}), 7, 1, -1, {{1, 1, "xyxyxy "}}},
      {"pattern output stops at 255 characters", R::Avatar, B({22, 25, 2, 'a', 'b', 200}), 16, 4, -1,
       {{13, 4, "aba "}}},
      {"longest pattern that fits", R::Avatar, B({22, 25, 251}) + std::string(251, 'p') + B({1}), 12, 4, -1,
       {{1, 1, "pp"}, {11, 4, "p "}}},
      {"pattern too long to hold is shown as text", R::Avatar, B({22, 25, 252}) + "Q", 5, 1, -1,
       {{1, 1, "\x16\x19\xfcQ"}}},
      {"pattern of length 0", R::Avatar, B({22, 25, 0, 5}) + "Z", 2, 1, -1, {{1, 1, "Z "}}},
      {"Ctrl-V Ctrl-H 0 0 goes home", R::Avatar, "abc" + B({22, 8, 0, 0}), 1, 1, -1, {}},
      {"Ctrl-V Ctrl-H 30 90 goes to the last cell", R::Avatar, B({22, 8, 30, 90}), 80, 24, -1, {}},
      {"insert mode ends with the next command", R::Avatar, "ABC\r" + B({22, 9}) + "XY" + B({22, 3}) + "Z", 4, 1,
       -1, {{1, 1, "XYZBC "}}},
      {"Ctrl-Y keeps insert mode", R::Avatar, "ABC\r" + B({22, 9, 25, 'x', 2}) + "y", 4, 1, -1,
       {{1, 1, "xxyABC "}}},
      {"pattern repeat inserts, then ends insert mode", R::Avatar, "ABC\r" + B({22, 9, 22, 25, 1, 'z', 2}) + "Q", 4,
       1, -1, {{1, 1, "zzQBC "}}},
      {"insert loses the last cell", R::Avatar, B({25, '.', 79}) + "E" + B({22, 8, 1, 1, 22, 9}) + "Q", 2, 1, -1,
       {{1, 1, "Q.."}, {80, 1, "."}}},
      {"insert keeps each cell's attribute", R::Avatar,
       B({22, 1, 0x1E}) + "ABC\r" + B({22, 1, 0x2F, 22, 9}) + "Q", 2, 1, 0x2F,
       {{1, 1, "Q", 0x2F}, {2, 1, "ABC", 0x1E}}},
      {"Ctrl-V 99 X is drawn as three characters", R::Avatar, B({22, 99}) + "X", 4, 1, -1,
       {{1, 1, "\x16" "cX"}}},
      {"moves stop at the window's edges", R::Avatar, B({22, 3, 22, 5, 22, 8, 24, 80, 22, 4, 22, 6}), 80, 24, -1,
       {}},
      {"moves inside the window", R::Avatar, B({22, 8, 5, 5, 22, 3, 22, 4, 22, 4, 22, 5, 22, 6, 22, 6}), 6, 6,
       -1, {}},
      {"Ctrl-V Ctrl-G clears to the end of the line", R::Avatar, "ABCDE" + B({22, 8, 1, 3, 22, 7}), 3, 1, -1,
       {{1, 1, "AB   "}}},
      {"Ctrl-V Ctrl-N deletes, the last cell blank in the current attribute", R::Avatar,
       B({22, 1, 0x1E}) + "ABCDE" + B({22, 1, 0x2F, 22, 8, 1, 2, 22, 14}), 2, 1, 0x2F,
       {{1, 1, "ACDE", 0x1E}, {5, 1, " ", 0x07}, {80, 1, " ", 0x2F}}},
      {"delete in column 80", R::Avatar, B({22, 8, 1, 78}) + "XYZ" + B({22, 8, 1, 80, 22, 14}), 80, 1, -1,
       {{78, 1, "XY "}}},
      {"scroll area up", R::Avatar, kTwoRows + "\r\nC" + B({22, 10, 1, 1, 1, 2, 80}), 2, 3, -1,
       {{1, 1, "two"}, {1, 2, "   "}, {1, 3, "C"}}},
      {"scroll area down", R::Avatar, kTwoRows + "\r\nC" + B({22, 11, 1, 1, 1, 2, 80}), 2, 3, -1,
       {{1, 1, "   "}, {1, 2, "one"}, {1, 3, "C"}}},
      {"scroll area count 0 blanks it", R::Avatar, "ABCD\r\nEFGH" + B({22, 10, 0, 1, 2, 2, 3}), 5, 2, -1,
       {{1, 1, "A  D"}, {1, 2, "E  H"}}},
      {"scroll area stops at the window's last row", R::Avatar,
       B({22, 8, 24, 1}) + "X" + B({22, 11, 1, 0, 0, 30, 90}), 2, 24, -1, {{1, 24, " "}}},
      {"clear area from the cursor", R::Avatar, "ABCDEF\r\nGHIJKL" + B({22, 8, 1, 2, 22, 12, 0x4E, 2, 3}), 2, 1,
       0x4E, {{1, 1, "A", 0x07}, {2, 1, "   ", 0x4E}, {5, 1, "EF", 0x07}, {1, 2, "G"}, {2, 2, "   ", 0x4E},
              {5, 2, "KL"}}},
      {"initialise area fills with the character", R::Avatar, B({22, 8, 2, 2, 22, 13, 0x1F, '*', 2, 2}), 2, 2,
       0x1F, {{1, 2, " ** ", -1}, {2, 2, "**", 0x1F}, {2, 3, "**", 0x1F}, {2, 4, " ", 0x07}}},
      {"initialise area with character 0 blanks", R::Avatar, "AB\r" + B({22, 13, 0x1F, 0, 1, 2}), 1, 1, 0x1F,
       {{1, 1, "  ", 0x1F}}},
      {"clear area is clipped to the screen and the window", R::Avatar,
       B({22, 8, 24, 79, 22, 13, 0x70, '#', 5, 10}), 79, 24, 0x70, {{78, 24, " ##", -1}, {79, 24, "##", 0x70}}},
      {"an empty clear area clears nothing", R::Avatar, "AB" + B({22, 8, 1, 1, 22, 12, 0x4E, 0, 5}), 1, 1, 0x4E,
       {{1, 1, "AB", 0x07}}},
      {"FF resets the Avatar parser", R::Avatar, "XYZ\r" + B({22, 9}) + "\fABC\rZ", 2, 1, 0x1B,
       {{1, 1, "ZBC ", 0x1B}}},
      {"BEL in Avatar mode", R::Avatar, "A\x07", 2, 1, -1, {{1, 1, "A "}}, 1},
      {"ESC is only a glyph to Avatar callers", R::Avatar, E + "2J", 5, 1, -1, {{1, 1, "\x1b[2J"}}},
  };
  // The table is built on the first call and then shared, so cases must not be changed by the
  // tests that walk it.
  return cases;
}

TEST(Emulator, ScriptedCases) {
  for (const Case& c : Cases()) {
    Screen s;
    s.Feed(c.r, c.in);
    ExpectScreen(s, c);
    // A second screen for the whole-text path; reusing the first would start from its cursor,
    // colours and unfinished commands.
    Screen whole;
    whole.FeedWhole(c.r, c.in);
    ExpectScreen(whole, c);
  }
}

// The same console through door output, as a run sets it up, with the
// chirps counted on the speaker.
struct DoorScreen {
  testing::TestDoor door;
  // Repeats the defaults and window of Screen but leaves out the status row, which is not needed
  // to compare one picture with another.
  explicit DoorScreen(R r) {
    if (r == R::Plain) door.Plain();
    if (r == R::Ansi) door.Ansi();
    if (r == R::Avatar) door.Avatar();
    door.ctx.emulator.Init();
    door.ctx.emulator.LocalDefaultFg = 11;
    door.ctx.emulator.LocalDefaultBg = 1;
    door.ctx.console.SetWindow(1, 1, 80, 24);
  }
  // The false flag lets the bytes go to the port as well as the screen, and ExpectSameAtEveryCut
  // reads them back from there.
  void Send(std::string_view bytes) { DoorSend(door.ctx, bytes, false); }
};

// What a screen shows, for comparing two runs.
struct Picture {
  // Held by value, so a picture taken earlier does not change with the screen it came from.
  ScreenBuffer cells;
  int x, y, attr, chirps;
  // Tells apart two screens that look alike while one parser is still in the middle of an Avatar
  // command.
  bool busy;
  // Compares the members in full, so a field added here takes part without further code.
  bool operator==(const Picture&) const = default;
};
Picture Snap(const DoorScreen& s) {
  const Console& con = s.door.ctx.console;
  int chirps = 0;
  // A bell is recognised by its 800 Hz tone and adds 1. If the pitch changes, this number must
  // change with it, because two counts of zero would still agree.
  for (const auto& e : s.door.speaker.events) chirps += e.hz == 800;
  return {con.Buffer(), con.WhereX(), con.WhereY(), con.Attr(), chirps, s.door.ctx.emulator.AvatarBusy()};
}

// An escape sequence or Avatar command split between two texts, or sent one
// byte per text, draws what it draws whole: nothing of the parsers' state
// is tied to one DoorSend.
void ExpectSameAtEveryCut(R r, const std::string& bytes, const char* name) {
  DoorScreen whole(r);
  whole.Send(bytes);
  const Picture want = Snap(whole);
  // Starts at 1 and stops before the full length, as a cut at either end would send the whole text
  // again. The three bytes of Ctrl-Y, A, 5 are cut after the first and after the second, each time
  // on a new screen.
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    DoorScreen split(r);
    split.Send(std::string_view(bytes).substr(0, cut));
    split.Send(std::string_view(bytes).substr(cut));
    // ASSERT leaves only this helper, so after a first difference the other cuts of this input are
    // skipped but the calling test goes on to its next case.
    ASSERT_TRUE(Snap(split) == want) << name << " cut at " << cut;
  }
  DoorScreen bytewise(r);
  // The view has an explicit length of 1, so a zero byte is sent like the others. It points at the
  // loop variable and is valid only during this call.
  for (char c : bytes) bytewise.Send(std::string_view(&c, 1));
  ASSERT_TRUE(Snap(bytewise) == want) << name << " one byte at a time";
  // The line must carry the input unchanged, however it was cut; local drawing neither adds to it
  // nor takes from it.
  EXPECT_EQ(bytewise.door.port->sent, bytes) << name;
}

TEST(Emulator, CasesDrawTheSameWhenSplit) {
  for (const Case& c : Cases()) ExpectSameAtEveryCut(c.r, c.in, c.name);
}

// Screens of the kinds a BBS sends, written for these tests.
std::string AnsiMenu() {
  // K runs while yellow on blue is still set, so the title's colour reaches column 80. The reset
  // comes after it for that reason.
  std::string s = E + "0m" + E + "2J" + E + "1;1H" + E + "1;33;44m Parlance Test Board" + E + "K" + E + "0m";
  s += E + "3;10H" + E + "0;36m\xC9" + std::string(30, '\xCD') + "\xBB";
  const char* items[] = {" [C] Chat with the sysop     ", " [L] Leave a message        ",
                         " [G] Goodbye                 "};
  int row = 4;
  for (const char* item : items) {
    // The right border gets its own move to column 41, which is 10 for the left corner, 30 for the
    // line and 1 more, so it lines up whatever the length of the item.
    s += E + std::to_string(row) + ";10H\xBA" + E + "1;37m" + item + E + "0;36m" + E + std::to_string(row) + ";41H\xBA";
    ++row;
  }
  s += E + "7;10H\xC8" + std::string(30, '\xCD') + "\xBC";
  // Saves the cursor, writes on row 22 and returns. The reset before the return keeps the blink,
  // which a colour code alone would not clear, out of the text that follows.
  s += E + "s" + E + "22;1H" + E + "5;31mThe sysop is in!" + E + "0m" + E + "u";
  s += E + "9;10H" + E + "1;32mSelect: " + E + "0m" + E + "7mC" + E + "0m\r\n";
  return s;
}

std::string AnsiScroller() {
  std::string s;
  for (int i = 1; i <= 30; ++i) s += E + "1;3" + std::to_string(i % 8) + "mLine " + std::to_string(i) + E + "0m\r\n";
  // From row 24, column 1, this goes up one and right five, so the arrow starts at column 6 of row
  // 23. Two left and one down put the "!" below it. The position after it is saved, a star
  // replaces the third character of row 3, and the restore brings "#" next to the "!".
  s += E + "A" + E + "5C" + E + "1;41m<-" + E + "2D" + E + "B" + E + "0;30;47m!" + E + "s" + E + "3;3f*" + E + "u#";
  s += "\x1b[?25l\x1b[1;24r" + E + "10;1H" + E + "K" + "\x07" + "tab\there";
  return s;
}

std::string AvatarScreen() {
  // Eighty blanks in 1Eh paint the whole of row 1 before the title is placed. Ctrl-V Ctrl-H takes
  // the row first, so 1, 30 is column 30 of row 1.
  std::string s = "\f" + B({22, 1, 0x1E}) + B({25, ' ', 80}) + B({22, 8, 1, 30}) + "Avatar Test Board";
  s += B({22, 1, 0x0B, 22, 8, 3, 5, 25, '\xC4', 40});
  s += B({22, 8, 4, 5, 22, 1, 0x0F}) + "Pattern: " + B({22, 25, 3, '-', '=', '-', 10});
  // Setting 8Ch drops the blink bit, so "Blink" is drawn in 0Ch; only the Ctrl-V Ctrl-B after it
  // makes the "!" 8Ch.
  s += B({22, 8, 6, 5, 22, 1, 0x8C}) + "Blink" + B({22, 2}) + "!";
  // "hello " is inserted at column 11 and pushes "world" right. The next move ends insert mode,
  // and the delete at column 12 takes out the e, leaving "hllo world".
  s += B({22, 8, 8, 1}) + "inserted: world" + B({22, 8, 8, 11, 22, 9}) + "hello " + B({22, 8, 8, 12, 22, 14});
  // Fills rows 10 to 12, columns 10 to 29, then scrolls exactly that area up by one, so row 12
  // turns blank and the rows above stay full.
  s += B({22, 8, 10, 10, 22, 13, 0x2A, '#', 3, 20, 22, 10, 1, 10, 10, 12, 29});
  // After "Done." the cursor is in column 6. Two lefts and a clear leave "Don"; up and right lead
  // to column 5 of row 19 for the three dots. The unknown command 22, 99 is then drawn as text
  // over "Don" on row 20.
  s += B({22, 8, 20, 1}) + "Done." + B({22, 5, 22, 5, 22, 7, 22, 3, 22, 6, 25, '.', 3}) + "\r\n" + B({22, 99}) + "?";
  return s;
}

TEST(Emulator, ComposedScreensDrawTheSameWhenSplit) {
  ExpectSameAtEveryCut(R::Ansi, AnsiMenu(), "ANSI menu");
  ExpectSameAtEveryCut(R::Ansi, AnsiScroller(), "ANSI scroller");
  ExpectSameAtEveryCut(R::Avatar, AvatarScreen(), "Avatar screen");
}

// Spot checks that the composed screens draw what they were written to draw.
TEST(Emulator, ComposedScreensDraw) {
  {
    Screen s;
    s.Feed(R::Ansi, AnsiMenu());
    // The input field stays empty because the screen has been fed already and ExpectScreen does
    // not read it. The final 07h shows that the reset after the inverted C took effect.
    ExpectScreen(s, {"ANSI menu", R::Ansi, "", 1, 10, 0x07,
                     {{1, 1, " Parlance Test Board", 0x1E}, {80, 1, " ", 0x1E}, {10, 3, "\xC9\xCD"},
                      {11, 4, " [C] Chat", 0x0F}, {41, 6, "\xBA", 0x03}, {1, 22, "The sysop is in!", 0x84},
                      {10, 9, "Select: ", 0x0A}, {18, 9, "C", 0xF8}}});
  }
  {
    Screen s;
    s.Feed(R::Ansi, AnsiScroller());
    // Thirty lines and a new line on 24 rows: seven scrolled away. The
    // unsupported private sequences run on into the move after them, whose
    // parameters then put it off the screen, so the text follows the "#".
    ExpectScreen(s, {"ANSI scroller", R::Ansi, "", 16, 24, 0x70,
                     {{1, 1, "Line 8"}, {1, 22, "Line 29", 0x0D}, {1, 23, "Line ", 0x0B}, {6, 23, "<-", 0x4F},
                      {1, 3, "Li*e 10"}, {6, 24, "!#", 0x70}, {8, 24, "tab\there ", 0x70}, {80, 24, " ", 0x70}},
                     1});
  }
  {
    Screen s;
    s.Feed(R::Avatar, AvatarScreen());
    // The cursor ends in column 4 because the unknown command and the question mark take three
    // cells.
    ExpectScreen(s, {"Avatar screen", R::Avatar, "", 4, 20, -1,
                     {{1, 1, " ", 0x1E}, {30, 1, "Avatar Test Board", 0x1E}, {5, 3, "\xC4\xC4", 0x0B},
                      {14, 4, "-=--=-", 0x0F}, {5, 6, "Blink", 0x0C}, {10, 6, "!", 0x8C},
                      {1, 8, "inserted: hllo world"}, {10, 11, "####", 0x2A}, {10, 12, "    ", 0x2A},
                      {5, 19, "..."}, {1, 20, "\x16" "c?  "}}});
  }
}

}  // namespace
}  // namespace parlance
