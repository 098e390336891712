// The configuration form: its 2,000 cells, every item's edit, the moves
// between items, the picker from the last item, saving, and the screen and
// console given back.
#include "config_editor/editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_editor/form_image.h"
#include "config_editor/local_desk.h"
#include "core/config.h"
#include "tests/fakes/fakes.h"
#include "util/keycodes.h"

namespace parlance {
namespace {

using testing::TempDir;
using testing::TestDoor;

std::string Ext(uint8_t scan) { return std::string{'\0', char(scan)}; }
const std::string kUp = Ext(scan::kUp), kDown = Ext(scan::kDown), kRight = Ext(scan::kRight);
constexpr const char* kClear = "\x19";  // Ctrl-Y empties a field

std::string Across(int n, const char* c) {
  std::string s;
  for (int i = 0; i < n; ++i) s += c;
  return s;
}

// Spaces up to column `col` (1-based) of a row being built.
std::string& At(std::string& row, int col, const std::string& text) {
  // The resize also cuts a row that is already longer than col - 1, so texts must be added from
  // left to right.
  row.resize(std::size_t(col - 1), ' ');
  row += text;
  return row;
}

// Builds the form from labels and columns, apart from the stored image, so that the two can be
// checked against each other. The rows are indexed from 0, screen row y being rows[y - 1].
std::vector<std::string> ExpectedForm() {
  std::vector<std::string> rows(25);
  // The pieces add up to the full row: 1 + 14 + 1 + 47 + 1 + 15 + 1 = 80.
  rows[0] = "\xC9" + Across(14, "\xCD") + "\xB5 Parlance Configuration Utility - Version 6.1a \xC6" +
            Across(15, "\xCD") + "\xBB";
  // Each entry is a screen row with its columns and texts. The question marks are escaped because
  // two of them before a closing parenthesis form a trigraph, which a compiler may turn into a
  // bracket.
  const std::vector<std::pair<int, std::vector<std::pair<int, std::string>>>> labels = {
      {2, {{3, "Page Reason Prompt:"}}},
      {4, {{3, "Paging String: (PAGE.\?\?\?)"}}},
      {6, {{3, "Page Abort String: (PAGEABRT.\?\?\?)"}}},
      {8, {{3, "SysOp Unavailable String: (PAGENOAV.\?\?\?)"}}},
      {10, {{3, "Text File Path:"}}},
      {12, {{3, "BBS Support Path: (For System Log, Page File, And Chat Log)"}}},
      {15, {{3, "System Operator Name:"}}},
      {16, {{3, "Paging Hours - Start:"}, {31, "- End:"}}},
      {18, {{6, "Page Music File:"}, {37, "Colors:"}, {47, "Defaults"}, {62, "Paging FG"}}},
      {19, {{6, "System Log File:"}, {47, "String Edits"}, {62, "Reason FG"}}},
      {20, {{3, "Min Baud For Split Screen:"}, {47, "Win Border"}, {62, "Not Avail FG"}}},
      {21, {{5, "Number Of Times To Page:"}, {62, "Aborted FG"}}},
      {22, {{5, "Let Users Redraw Screen:"}, {62, "Chat User FG"}}},
      {23, {{3, "Scroll Text At End Of Win:"}, {62, "Chat SysOp FG"}}},
      {24, {{4, "Use Direct Screen Writes:"}}},
  };
  // Left edge, labels, right edge, in that order: a label added after the right edge would cut the
  // edge off again. Rows without a label still get both edges.
  for (int y = 2; y <= 24; ++y) rows[std::size_t(y - 1)] = "\xBA";
  for (const auto& [y, texts] : labels)
    for (const auto& [x, text] : texts) At(rows[std::size_t(y - 1)], x, text);
  for (int y = 2; y <= 24; ++y) At(rows[std::size_t(y - 1)], 80, "\xBA");
  std::string& last = rows[24];
  last = "\xC8\xCD\xB5";
  At(last, 5, "[Up]/[Down] To Select");
  At(last, 28, "[Enter] To Change A Color");
  At(last, 55, "[Esc] To Exit And Save");
  At(last, 78, "\xC6\xCD\xBC");
  return rows;
}

TEST(ConfigForm, ImageMatchesTheRowTableCellForCell) {
  const std::vector<std::string> rows = ExpectedForm();
  const ScreenBuffer& image = ConfigScreenImage();
  for (int y = 1; y <= 25; ++y) {
    // A short row must stop the test here, since the loop below indexes 80 characters without a
    // check.
    ASSERT_EQ(rows[std::size_t(y - 1)].size(), 80u) << y;
    for (int x = 1; x <= 80; ++x) {
      // The image holds a character and then its attribute for each cell, row by row. Cell (80,
      // 25) is number 1999 counting from 0, so its character is at 3998 and its attribute at 3999.
      const std::size_t i = std::size_t(((y - 1) * 80 + x - 1) * 2);
      EXPECT_EQ(image[i], uint8_t(rows[std::size_t(y - 1)][std::size_t(x - 1)])) << x << "," << y;
      EXPECT_EQ(image[i + 1], 0x1F) << x << "," << y;
    }
  }
}

// One run of the editor over default settings. The start directory is just text that typed
// relative paths are joined to; the saved file is read back from the temporary directory.
struct FormRun {
  TempDir dir;
  TestDoor door;
  FormRun() {
    SetConfigDefaults(door.ctx.cfg);
    door.ctx.vars.StartDir = "/bbs/door/";
    // With restoring on, Esc would throw away the text typed in the current field, and the tests
    // that leave by Esc expect it to be kept.
    FieldEditOf(door.ctx).options.FieldEscRestores = false;
  }
  void Edit() { RunConfigEditor(DeskOf(door.ctx), door.ctx.cfg, door.ctx.vars.StartDir); }
  ConfigRecord Saved() {
    const std::string bytes = dir.Read(kConfigFileName);
    // An ASSERT cannot be used in a function that returns a value, so a wrong size is reported and
    // parsing is still attempted.
    EXPECT_EQ(bytes.size(), kConfigSize);
    return ParseConfig(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
};

TEST(ConfigForm, ShowsTheValuesOverTheImageAndMonochromeIsWhiteOnBlack) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono);
    FormRun run;
    Console& con = run.door.ctx.console;
    con.mono = mono;
    run.door.ctx.cfg.TextFilePath = "/srv/text/";
    std::vector<std::string> rows;
    ScreenBuffer shown{};
    // The picture has to be taken while the form waits for a key, because the screen underneath is
    // put back when the editor returns.
    run.door.waiter.steps.push_back([&] {
      for (int y = 1; y <= 25; ++y) rows.push_back(run.door.Row(y));
      shown = con.Buffer();
      run.door.keyboard.Type("\x1b");
    });
    run.Edit();
    ASSERT_EQ(rows.size(), 25u);
    const std::vector<std::string> form = ExpectedForm();
    std::vector<std::string> want = form;
    // Overwrites in place with a text of the same length, so the row stays 80 cells and its right
    // edge does not move.
    auto put = [&](int x, int y, const std::string& v) { want[std::size_t(y - 1)].replace(std::size_t(x - 1), v.size(), v); };
    put(9, 5, "Please Wait, Paging The System Operator... (Ctrl-K Aborts)");
    put(9, 7, "The SysOp Can't Chat Right Now, Sorry");
    put(9, 9, "Sorry, The SysOp Does Not Seem To Be Around");
    put(9, 11, "/srv/text/");
    put(25, 15, "System Operator");
    put(25, 16, "00:00");
    put(38, 16, "23:59");
    put(23, 18, "PAGE.RA");
    put(23, 19, "PARLANCE.LOG");
    put(30, 20, "2400");
    put(30, 21, "1");
    put(30, 22, "No ");
    put(30, 23, "No ");
    put(30, 24, "Yes");
    // Item 1 is being edited: its value, then the pad to 40 cells.
    put(9, 3, "Reason For Chatting? " + Across(19, "\xB0"));
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(rows[std::size_t(y - 1)], want[std::size_t(y - 1)]) << y;
    auto attr = [&](int x, int y) { return shown[std::size_t(((y - 1) * 80 + x - 1) * 2 + 1)]; };
    // Monochrome drops the blue background and keeps the foreground: 0x1F becomes 0x0F and 0x17
    // becomes 0x07. The field being edited is 0x70 either way.
    EXPECT_EQ(attr(1, 1), mono ? 0x0F : 0x1F);
    EXPECT_EQ(attr(40, 12), mono ? 0x0F : 0x1F);
    EXPECT_EQ(attr(30, 20), mono ? 0x07 : 0x17) << "values in light grey";
    EXPECT_EQ(attr(9, 3), 0x70) << "the field in black on light grey";
  }
}

TEST(ConfigForm, EveryItemEditsItsValueAndEscSavesTheFile) {
  FormRun run;
  std::string keys;
  // Ctrl-Y comes first because the field opens with its old value, which would otherwise mix with
  // the typed text.
  auto field = [&](const std::string& typed) { keys += kClear + typed + kDown; };
  field("Why?");                   // 1
  field("Paging...");              // 2
  field("Abort");                  // 3
  field("Away");                   // 4
  field("text.files/Sub");         // 5
  field("");                       // 6
  field("mary-ann o'hara");        // 7
  // The letter is refused and the rest goes in, giving 08:30. In the next field the typing stops
  // counting after 22:00.
  field("08:3x0");                 // 8
  field("22:00:99");               // 9
  field("tune.ra:\\");             // 10
  field("my.log");                 // 11
  field("");                       // 12
  field("300");                    // 13
  // Space flips a Yes/No item. Redraw goes from No to Yes here, while the three spaces on item 16
  // take direct writes from Yes to No, to Yes and back to No.
  keys += " " + kDown;             // 14
  keys += "\r";                    // 15: Enter moves on
  keys += "   " + kDown;           // 16
  // Enter opens the picker, Down and Right move 7 on 0 to 8 on 1, the second Enter closes it and
  // the last Down goes to the next item.
  keys += "\r" + kDown + kRight + "\r" + kDown;  // 17
  for (int i = 18; i <= 24; ++i) keys += kDown;
  // The first Esc closes just the picker, keeping the step from 10 to 9; the form stays open until
  // the second Esc.
  keys += "\r" + kUp + "\x1b" + kDown + "\x1b";  // 25: the picker, then Esc on the item
  run.door.keyboard.Type(keys);
  run.Edit();
  EXPECT_EQ(run.door.waiter.stalled, 0);

  const ConfigRecord& c = run.door.ctx.cfg;
  EXPECT_EQ(c.ReasonPrompt, "Why?");
  EXPECT_EQ(c.PagingString, "Paging...");
  EXPECT_EQ(c.AbortString, "Abort");
  EXPECT_EQ(c.UnavailableString, "Away");
  EXPECT_EQ(c.TextFilePath, "/bbs/door/text.files/Sub/");
  EXPECT_EQ(c.SupportPath, "") << "an empty path stays empty";
  EXPECT_EQ(c.SysopName, "Mary-Ann O'hara");
  EXPECT_EQ(c.PageStart, "08:30");
  EXPECT_EQ(c.PageEnd, "22:00");
  EXPECT_EQ(c.PageMusicFile, "TUNE.RA");
  EXPECT_EQ(c.SystemLogFile, "MY.LOG");
  EXPECT_EQ(c.MinSplitBaud, 0) << "a cleared field stores 0";
  // The count is kept in one byte, so 300 wraps to 300 - 256 = 44.
  EXPECT_EQ(c.PageCount, 44) << "300 modulo 256";
  EXPECT_TRUE(c.UsersMayRedraw);
  EXPECT_FALSE(c.ScrollAtEnd);
  EXPECT_FALSE(c.DirectWrites);
  EXPECT_EQ(c.DefaultFg, 8);
  EXPECT_EQ(c.DefaultBg, 1);
  EXPECT_EQ(c.ChatSysopFg, 9) << "Esc in the picker keeps the choice";
  EXPECT_EQ(c.ChatUserFg, 12);

  // Comparing raw bytes shows that the file was written after the last edit, with the final values
  // of the record.
  const std::string bytes = run.dir.Read(kConfigFileName);
  const ConfigBytes want = SerializeConfig(c);
  EXPECT_EQ(bytes, std::string(want.begin(), want.end()));
}

TEST(ConfigForm, UpOnTheFirstItemStaysAndEnterMovesOnInEitherMode) {
  FormRun run;
  // Up on item 1, then type there; Ins makes Enter the overwrite Enter.
  run.door.keyboard.Type(kUp + std::string(kClear) + "a" + Ext(scan::kIns) + "\r" + kClear + "b\r" +
                         kUp + kUp + "c\x1b");
  run.Edit();
  const ConfigRecord& c = run.door.ctx.cfg;
  // Coming back to item 1 puts the cursor on its first character, so the c lands in front of the a
  // that was kept there.
  EXPECT_EQ(c.ReasonPrompt, "ca");
  EXPECT_EQ(c.PagingString, "b");
}

TEST(ConfigForm, EscInAFieldKeepsWhatWasTypedAndSaves) {
  FormRun run;
  run.door.keyboard.Type(kDown + kDown + kDown + kDown + "tmp\x1b");
  run.Edit();
  // Leaving by Esc still completes the path: tmp is joined to the start directory and gets a
  // closing slash, both in memory and in the file.
  EXPECT_EQ(run.door.ctx.cfg.TextFilePath, "/bbs/door/tmp/");
  EXPECT_EQ(run.Saved().TextFilePath, "/bbs/door/tmp/");
  EXPECT_EQ(run.door.ctx.cfg.MinSplitBaud, 2400);
}

TEST(ConfigForm, NumbersAndPathsShowWhatIsKept) {
  FormRun run;
  std::vector<std::string> rows;
  // Four Downs reach item 5. Joined to /bbs/door/, the typed path goes up one directory and loses
  // its single dot, which leaves /bbs/x/y/.
  std::string keys = kDown + kDown + kDown + kDown + "../x/./y" + kDown;
  for (int i = 6; i <= 12; ++i) keys += kDown;
  keys += std::string(kClear) + "999" + kDown;
  run.door.keyboard.Type(keys);
  // Both fields have been left by now while the form is still up, so the rows show the values as
  // stored and not as typed.
  run.door.waiter.steps.push_back([&] {
    rows = {run.door.Row(11), run.door.Row(21)};
    run.door.keyboard.Type("\x1b");
  });
  run.Edit();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(8, 61), "/bbs/x/y/" + std::string(52, ' '));
  // 999 less three times 256 is 231, and the form must show that number so the user sees what will
  // be saved.
  EXPECT_EQ(rows[1].substr(29, 4), "231 ") << "999 is kept as 231";
  EXPECT_EQ(run.door.ctx.cfg.PageCount, 231);
}

TEST(ConfigForm, LeavesTheScreenAndConsoleAsItFoundThem) {
  FormRun run;
  Console& con = run.door.ctx.console;
  // Text, a window one row short of the screen, a cursor away from the corner and an unusual
  // colour: each differs from a fresh console, so a reset would not pass for a restore.
  con.WriteLn("\xFE Writing Default Parlance Configuration");
  con.SetWindow(1, 1, 80, 24);
  con.GotoXY(7, 3);
  con.SetAttr(0x2E);
  const ScreenBuffer before = con.Buffer();
  run.door.keyboard.Type(std::string(24, ' ') + "\x1b");  // nothing, then Esc
  run.Edit();
  EXPECT_TRUE(con.Buffer() == before);
  EXPECT_EQ(con.Window().y2, 24);
  EXPECT_EQ(con.WhereX(), 7);
  EXPECT_EQ(con.WhereY(), 3);
  EXPECT_EQ(con.Attr(), 0x2E);
  EXPECT_EQ(con.CursorShape(), 1);
  EXPECT_EQ(run.door.ctx.windows.WindowCount(), 0);
  EXPECT_EQ(FieldEditOf(run.door.ctx).options.FieldFg, 0);
  EXPECT_EQ(FieldEditOf(run.door.ctx).options.FieldBg, 7);
  EXPECT_TRUE(run.dir.Exists(kConfigFileName));
}

// The keys stop without an Esc, and the wait that finds nothing more ends the program's input. The
// change under way must still be saved: the flipped flag on item 14, and the colour 9 picked
// inside the still open picker on item 25.
TEST(ConfigForm, TerminationLeavesAsEscFromAnyItemAndSaves) {
  for (int item : {1, 14, 17, 25}) {
    SCOPED_TRACE(item);
    FormRun run;
    std::string keys;
    for (int i = 1; i < item; ++i) keys += kDown;
    if (item == 14) keys += " ";
    if (item == 25) keys += "\r" + kUp;  // stopped inside the picker
    run.door.keyboard.Type(keys);
    run.Edit();
    // Exactly one stall, even from inside the picker: once told to end, neither the picker nor the
    // form may wait for another key.
    EXPECT_EQ(run.door.waiter.stalled, 1);
    EXPECT_EQ(run.door.ctx.windows.WindowCount(), 0);
    const ConfigRecord saved = run.Saved();
    EXPECT_EQ(saved.UsersMayRedraw, item == 14);
    EXPECT_EQ(saved.ChatSysopFg, item == 25 ? 9 : 10);
  }
}

}  // namespace
}  // namespace parlance
