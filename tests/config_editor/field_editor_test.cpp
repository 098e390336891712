// The field editor on the fakes: every key, the case rules, the exit codes,
// the cut buffer, and what the field shows while and after editing.
#include "config_editor/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_editor/local_desk.h"
#include "tests/fakes/fakes.h"
#include "util/keycodes.h"

namespace parlance {
namespace {

using testing::TestDoor;

std::string Ext(uint8_t scan) { return std::string{'\0', char(scan)}; }

constexpr int kFieldX = 10, kFieldY = 5;

// One edit and its expected outcome. Positions count from 1, so a field of 5 characters has its
// cursor at 6 when full. The last two members have defaults and can be left out of a row.
struct EditCase {
  const char* what;
  std::string text;
  int pos, maxlen, type;
  bool insert;
  std::string keys;
  std::string want;
  int want_cursor;        // field position when the keys ran out; 0 when they ended the edit
  int want_code;
  std::string allowed = "";
  std::vector<int> enable = {};  // exit codes enabled besides 0, 1 and 9
};

// The starting values are ones no finished edit gives: cursor 0 and shape -1 mean that the keys
// ended the edit before the callback ran, and 255 is not among the exit codes expected here.
struct EditResult {
  std::string text;
  int cursor = 0;
  int shape = -1;
  uint8_t code = 255;
};

// Types the keys into a field at (10, 5); when they run out, notes where the
// cursor stands and presses Enter (Esc when Enter is no exit here).
EditResult RunEdit(TestDoor& door, const EditCase& t) {
  auto& opt = FieldEditOf(door.ctx).options;
  opt.InsertMode = t.insert;
  // Adds to the codes that are already enabled and switches none of them off.
  for (int code : t.enable) opt.ExitKeyEnabled[std::size_t(code)] = true;
  door.keyboard.Type(t.keys);
  EditResult r;
  // Queued before the edit starts, because EditField does not return until an exit key arrives. If
  // the typed keys hold such a key, this step is left unused.
  door.waiter.steps.push_back([&] {
    // Screen column 10 is field position 1, so a cursor in column 13 gives 4.
    r.cursor = door.ctx.console.WhereX() - kFieldX + 1;
    r.shape = door.ctx.console.CursorShape();
    // Enter leaves with code 9 in insert mode and 1 in overwrite mode, each with its own switch.
    // The mode is read here and not taken from the case, since Ins among the keys may have changed
    // it.
    const bool enter = opt.ExitKeyEnabled[opt.InsertMode ? 9 : 1];
    door.keyboard.Type(enter ? "\r" : "\x1b");
  });
  // The field is drawn where the cursor stands, so the cursor must be placed before the call.
  door.ctx.console.GotoXY(kFieldX, kFieldY);
  r.text = EditField(DeskOf(door.ctx), t.text, t.allowed, t.pos, t.maxlen, t.type);
  r.code = FieldEditOf(door.ctx).EditExitCode;
  return r;
}

TEST(FieldEditor, KeysGiveTheirTextCursorAndExitCode) {
  const std::string left = Ext(scan::kLeft), right = Ext(scan::kRight), home = Ext(scan::kHome),
                    end = Ext(scan::kEnd), del = Ext(scan::kDel), ins = Ext(scan::kIns),
                    cleft = Ext(scan::kCtrlLeft), cright = Ext(scan::kCtrlRight);
  // The cut buffer rows are the hardest to follow. From position 5 of "one two three", Ctrl-T
  // takes "two " and leaves "one three"; Home and Ctrl-U then give "two one three" with the cursor
  // at 5. In a field of 5, cutting "abc" and putting it back twice makes "abcabc", which loses its
  // last character and ends with the cursor at 6. A key whose exit code is not enabled keeps its
  // editing effect, if it has one: Ctrl-Y clears the field and editing goes on.
  const std::vector<EditCase> cases = {
      {"insert pushes the last off a full field", "ABCDE", 3, 5, 0, true, "x", "ABxCD", 4, 9},
      {"overwrite replaces", "ABCDE", 3, 5, 0, false, "x", "ABxDE", 4, 1},
      {"overwrite appends at the end", "AB", 3, 5, 0, false, "cd", "ABcd", 5, 1},
      {"pos 0 is the first character", "abc", 0, 10, 0, false, "", "abc", 1, 1},
      {"pos 99 is just after the text", "abcde", 99, 10, 0, false, "", "abcde", 6, 1},
      {"past a full field nothing types", "ABCDE", 9, 5, 0, false, "xy", "ABCDE", 6, 1},
      {"past a full field in insert mode", "ABCDE", 9, 5, 0, true, "xy", "ABCDE", 6, 9},
      {"time characters refuse letters", "", 1, 5, 0, false, "12a:3b4", "12:34", 6, 1, "1234567890:"},
      {"lower case passes an upper-case set", "", 1, 10, 0, false, "abcd.", "abc", 4, 1, "ABC"},
      {"type 1 upper-cases the whole value", "hello", 6, 10, 1, false, "x", "HELLOX", 7, 1},
      {"type 2 lower-cases", "HeLLo", 1, 10, 2, false, "", "hello", 1, 1},
      {"type 3 after delimiters", "", 1, 35, 3, false, "john o-brien", "John O-Brien", 13, 1},
      {"type 3 not after an apostrophe", "o'neil smith", 1, 35, 3, false, "", "O'neil Smith", 1, 1},
      {"any other type is none", "MiXed", 1, 10, 7, false, "", "MiXed", 1, 1},
      {"a text longer than the field is cut", "abcdefgh", 1, 5, 0, false, "", "abcde", 1, 1},
      {"Backspace in overwrite only moves", "abc", 4, 10, 0, false, "\b\b", "abc", 2, 1},
      {"Backspace in insert deletes", "abc", 4, 10, 0, true, "\b\b", "a", 2, 9},
      {"Backspace at the start without its code", "abc", 1, 10, 0, false, "\b", "abc", 1, 1},
      {"Backspace at the start with its code", "abc", 1, 10, 0, false, "\b", "abc", 0, 3, "", {3}},
      {"Del deletes under the cursor", "abc", 2, 10, 0, false, del, "ac", 2, 1},
      {"Del past the end does nothing", "abc", 4, 10, 0, false, del, "abc", 4, 1},
      {"Left stops at 1", "abc", 2, 10, 0, false, left + left + left, "abc", 1, 1},
      {"Right stops after the text", "abc", 3, 10, 0, false, right + right + right, "abc", 4, 1},
      {"Home and End", "abc", 2, 10, 0, false, end + "d" + home + "e", "ebcd", 2, 1},
      {"Ctrl-Right twice", "one two three", 1, 20, 0, false, cright + cright, "one two three", 9, 1},
      {"Ctrl-Right past the end", "one two three", 9, 20, 0, false, cright, "one two three", 14, 1},
      {"Ctrl-Left twice from the end", "one two three", 14, 20, 0, false, cleft + cleft, "one two three", 5, 1},
      {"Ins toggles insert mode", "abc", 1, 10, 0, false, ins + "x", "xabc", 2, 9},
      {"Ctrl-T cuts to the next word, Ctrl-U puts it back", "one two three", 5, 20, 0, true,
       "\x14" + home + "\x15", "two one three", 5, 9},
      {"Ctrl-T in the last word cuts to the end", "one two", 6, 20, 0, true, "\x14", "one t", 6, 9},
      {"Ctrl-U pushes past a field's end", "abc", 4, 5, 0, true, home + "\x14" + end + "\x15\x15", "abcab", 6, 9},
      {"Ctrl-Y without its code clears and goes on", "abc", 3, 10, 0, false, "\x19" "z", "z", 2, 1},
      {"Ctrl-Y with its code", "abc", 3, 10, 0, false, "\x19", "", 0, 8, "", {8}},
      {"Ctrl-Y then Ctrl-U", "abc", 3, 10, 0, true, "\x19\x15", "abc", 4, 9},
      {"Up without its code does nothing", "abc", 1, 10, 0, false, Ext(scan::kUp), "abc", 1, 1},
      {"Up", "abc", 1, 10, 0, false, Ext(scan::kUp), "abc", 0, 4, "", {4}},
      {"Down", "abc", 1, 10, 0, false, Ext(scan::kDown), "abc", 0, 5, "", {5}},
      {"PgUp", "abc", 1, 10, 0, false, Ext(scan::kPgUp), "abc", 0, 6, "", {6}},
      {"PgDn", "abc", 1, 10, 0, false, Ext(scan::kPgDn), "abc", 0, 7, "", {7}},
      {"F1", "abc", 1, 10, 0, false, Ext(scan::kF1), "abc", 0, 11, "", {11}},
      {"F10", "abc", 1, 10, 0, false, Ext(scan::kF10), "abc", 0, 20, "", {20}},
      {"Ctrl-Home", "abc", 1, 10, 0, false, Ext(scan::kCtrlHome), "abc", 0, 21, "", {21}},
      {"Ctrl-End", "abc", 1, 10, 0, false, Ext(scan::kCtrlEnd), "abc", 0, 22, "", {22}},
      {"Ctrl-PgUp", "abc", 1, 10, 0, false, Ext(scan::kCtrlPgUp), "abc", 0, 23, "", {23}},
      {"Ctrl-PgDn", "abc", 1, 10, 0, false, Ext(scan::kCtrlPgDn), "abc", 0, 24, "", {24}},
      {"other extended keys do nothing", "abc", 1, 10, 0, false, Ext(scan::kAltH) + Ext(scan::kF11), "abc", 1, 1},
      {"other control characters do nothing", "abc", 1, 10, 0, false, "\x01\x07\t\n", "abc", 1, 1},
      {"Esc keeps what was typed", "abc", 4, 10, 0, false, "d\x1b", "abcd", 0, 0},
  };
  for (const EditCase& t : cases) {
    SCOPED_TRACE(t.what);
    // A new door for each case, so that options, insert mode and the cut buffer cannot leak from
    // one row into the next.
    TestDoor door;
    // Restoring is on at start-up and would make the Esc row return "abc" instead of the typed
    // "abcd".
    FieldEditOf(door.ctx).options.FieldEscRestores = false;
    const EditResult r = RunEdit(door, t);
    EXPECT_EQ(r.text, t.want);
    EXPECT_EQ(r.code, t.want_code);
    EXPECT_EQ(r.cursor, t.want_cursor);
    EXPECT_EQ(door.waiter.stalled, 0);
  }
}

TEST(FieldEditor, EnterFollowsTheModeWithoutFallingBack) {
  TestDoor door;
  auto& opt = FieldEditOf(door.ctx).options;
  // Enter in insert mode is now no exit, although the overwrite Enter still is. The Enter between
  // a and b must therefore be ignored, not treated as the other kind, and the edit goes on to "ab"
  // until Esc.
  opt.ExitKeyEnabled[9] = false;
  opt.InsertMode = true;
  opt.FieldEscRestores = false;
  door.keyboard.Type("a\rb\x1b");
  door.ctx.console.GotoXY(1, 1);
  EXPECT_EQ(EditField(DeskOf(door.ctx), "", "", 1, 10, 0), "ab");
  EXPECT_EQ(FieldEditOf(door.ctx).EditExitCode, 0);
  EXPECT_TRUE(opt.InsertMode) << "insert mode carries over";
}

TEST(FieldEditor, EscWithRestoreGivesBackTheTextAsPassedIn) {
  // Forty characters are far more than the field of 10 holds, and type 1 upper-cases. Esc must
  // return the original argument, neither cut to ten nor in capitals, so the copy has to be made
  // before either change.
  const std::string long_text(40, 'q');
  for (const std::string& start : {std::string("abc"), long_text}) {
    TestDoor door;
    ASSERT_TRUE(FieldEditOf(door.ctx).options.FieldEscRestores) << "the start-up value";
    // Position 99 puts the cursor at the end of the text, and the keys then try to alter it, so
    // that there is something to undo.
    door.keyboard.Type("\bxyz\x1b");
    door.ctx.console.GotoXY(1, 1);
    EXPECT_EQ(EditField(DeskOf(door.ctx), start, "", 99, 10, 1), start);
    EXPECT_EQ(FieldEditOf(door.ctx).EditExitCode, 0);
  }
}

TEST(FieldEditor, DrawsPadWhileEditingAndSpacesInTheCallersColoursAfter) {
  TestDoor door;
  Console& con = door.ctx.console;
  con.SetAttr(0x1E);
  auto& opt = FieldEditOf(door.ctx).options;
  opt.FieldFg = 0;
  opt.FieldBg = 7;
  std::string during;
  uint8_t during_attr = 0;
  door.waiter.steps.push_back([&] {
    // Eight cells for a field of seven: the extra one shows that the pad stops at the field's
    // edge.
    during = door.Row(kFieldY).substr(kFieldX - 1, 8);
    // Position 7 is the field's last cell, which holds pad, so this checks that the field colours
    // reach its end.
    during_attr = con.AttrAt(kFieldX + 6, kFieldY);
    door.keyboard.Type("\r");
  });
  con.GotoXY(kFieldX, kFieldY);
  EXPECT_EQ(EditField(DeskOf(door.ctx), "abc", "", 1, 7, 1), "ABC");
  // The capitals are already on screen during the edit; the case rule does not wait for the exit.
  EXPECT_EQ(during, "ABC\xB0\xB0\xB0\xB0 ");
  EXPECT_EQ(during_attr, 0x70);
  EXPECT_EQ(door.Row(kFieldY).substr(kFieldX - 1, 8), "ABC     ");
  // The whole width is repainted, text and former pad alike, in the 0x1E that was current before
  // the call.
  for (int x = kFieldX; x < kFieldX + 7; ++x) EXPECT_EQ(con.AttrAt(x, kFieldY), 0x1E);
  EXPECT_EQ(con.Attr(), 0x1E);
  EXPECT_EQ(con.WhereX(), kFieldX);
  EXPECT_EQ(con.CursorShape(), 0);
}

TEST(FieldEditor, CursorIsHalfBlockInInsertUnderlineInOverwriteHiddenPastTheField) {
  struct Case { bool insert; int pos; int shape; };
  // Position 4 in a field of 3 is just past its last cell, where nothing can be typed, so the
  // cursor is hidden in both modes.
  for (const Case& t : {Case{true, 1, 2}, Case{false, 1, 1}, Case{true, 4, 0}, Case{false, 4, 0}}) {
    TestDoor door;
    FieldEditOf(door.ctx).options.InsertMode = t.insert;
    const EditResult r = RunEdit(door, {"", "abc", t.pos, 3, 0, t.insert, "", "abc", t.pos, t.insert ? 9 : 1});
    EXPECT_EQ(r.shape, t.shape) << t.insert << " " << t.pos;
  }
}

TEST(FieldEditor, TerminationEndsTheEditAsEscEvenWhereEscIsNoExit) {
  TestDoor door;
  // Esc is switched off as an exit, yet the end of the program has to get out of the field all the
  // same, reporting code 0 and keeping what was typed.
  FieldEditOf(door.ctx).options.ExitKeyEnabled[0] = false;
  FieldEditOf(door.ctx).options.FieldEscRestores = false;
  door.keyboard.Type("xy");
  door.ctx.console.GotoXY(1, 1);
  EXPECT_EQ(EditField(DeskOf(door.ctx), "", "", 1, 10, 0), "xy");
  EXPECT_EQ(FieldEditOf(door.ctx).EditExitCode, 0);
  EXPECT_EQ(door.waiter.stalled, 1);
  // A single wait, for the keyboard alone: the editor must not ask again after it has been told to
  // end.
  EXPECT_EQ(door.waiter.waited_for, std::vector<WaitFor>{WaitFor::kKeyboard});
}

TEST(WordMoves, StartsOfWords) {
  struct Case { const char* text; int p; int left; int right; };
  // Each row is a text, a position counted from 1, and where a move left and right from it lands.
  // From 5 in "one two three" they are 1 and 9. Positions outside the text are brought into range,
  // 0 acting as 1 and 99 as 14, and a move right with no further word goes just past the end. A
  // one-letter word at the very end is no stop: in "ab c" the move from 1 goes to 5, not 4.
  const std::vector<Case> cases = {
      {"one two three", 1, 1, 5},   {"one two three", 5, 1, 9},  {"one two three", 9, 5, 14},
      {"one two three", 14, 9, 14}, {"one two three", 0, 1, 5},  {"one two three", 99, 9, 14},
      {"ab c", 1, 1, 5},            {"ab c", 5, 1, 5},           {"", 1, 1, 1},
      {"", 7, 1, 1},                {"a,b;c", 3, 1, 6},          {"it's here", 1, 1, 6},
      {"x", 1, 1, 2},               {"  lead", 1, 1, 3},         {"end  ", 4, 1, 6},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(WordLeft(t.text, t.p), t.left) << t.text << " " << t.p;
    EXPECT_EQ(WordRight(t.text, t.p), t.right) << t.text << " " << t.p;
  }
}

TEST(WordMoves, DelimitersAndProperCase) {
  std::string delims;
  // Trying each byte value in rising order makes the result a sorted list, so a delimiter too many
  // or too few shows as a plain difference.
  for (int c = 0; c < 256; ++c)
    if (IsWordDelimiter(uint8_t(c))) delims += char(c);
  // The apostrophe and the backquote are absent, which is why "o'neil" keeps its small n and "`ok"
  // its small o.
  EXPECT_EQ(delims, std::string("\t !\"#$%&()*+,-./:;<=>?@[\\]^_{|}~"));
  struct Case { const char* in; const char* out; };
  // Letters that do not follow a delimiter are lowered, so "MARY ANN" becomes "Mary Ann". Bytes
  // above 127 pass through unchanged and do not start a word: the t after 0x82 stays small.
  for (const Case& t : {Case{"john o-brien", "John O-Brien"}, Case{"o'neil", "O'neil"},
                        Case{"MARY ANN", "Mary Ann"}, Case{"a.b,c", "A.B,C"}, Case{"", ""},
                        Case{"\x82t\xE9", "\x82t\xE9"}, Case{" x", " X"}, Case{"`ok", "`ok"}}) {
    EXPECT_EQ(FieldProperCase(t.in), t.out) << t.in;
  }
}

}  // namespace
}  // namespace parlance
