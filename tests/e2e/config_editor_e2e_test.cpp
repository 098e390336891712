// parlance /C on a pseudo-terminal: the form drawn, every item visited, a
// path, a name, a number, a toggle and a colour changed, PARLANCE.CFG as
// saved, and the terminal as it was before (the alternate screen left, the
// cursor shown on every terminal type); a save that fails; and /C with no
// terminal at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using parlance::ConfigRecord;

// Where each item's value starts (column, row; 1-based), in Up/Down order.
struct Spot { int x, y; };
constexpr Spot kItems[] = {{9, 3},   {9, 5},   {9, 7},   {9, 9},   {9, 11},  {9, 13},  {25, 15},
                           {25, 16}, {38, 16}, {23, 18}, {23, 19}, {30, 20}, {30, 21}, {30, 22},
                           {30, 23}, {30, 24}, {46, 18}, {46, 19}, {46, 20}, {61, 18}, {61, 19},
                           {61, 20}, {61, 21}, {61, 22}, {61, 23}};
constexpr int kItemCount = 25;
constexpr std::string_view kBottomRow =
    "╚═╡ [Up]/[Down] To Select  [Enter] To Change A Color  [Esc] To Exit And Save ╞═╝";

bool StartsWith(const std::string& row, std::string_view text) { return row.rfind(text, 0) == 0; }

// The selected item is the one in black on light grey.
bool Selected(const VtScreen& s, int item) {
  const Cell c = s.CellAt(kItems[item].y - 1, kItems[item].x - 1);
  return PcBackground(c) == 7 && PcForeground(c) == 0;
}
bool OnlySelected(const VtScreen& s, int item) {
  for (int i = 0; i < kItemCount; ++i)
    if (Selected(s, i) != (i == item)) return false;
  return true;
}

ConfigRecord Parse(const std::string& bytes) {
  return parlance::ParseConfig(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// The modes a terminal has before any program changes them.
termios FreshModes() {
  int master = -1, slave = -1;
  termios modes{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(master);
    close(slave);
  }
  return modes;
}

TEST(ConfigEditor, EditsEveryKindOfItemSavesOnEscAndHandsTheTerminalBack) {
  Pump pump;
  TempDir dir;
  WritePagingConfig(dir, "00:00", "23:59");
  const std::string before = dir.Read("PARLANCE.CFG").value_or("");
  ASSERT_EQ(before.size(), parlance::kConfigSize);

  Door door(pump, dir, {"/C"});
  const VtScreen& s = door.screen();
  ASSERT_TRUE(door.WaitFor([&](const VtScreen& v) { return v.Row(24) == kBottomRow && OnlySelected(v, 0); }))
      << door.Dump();
  EXPECT_EQ(s.Row(0), "╔══════════════╡ Parlance Configuration Utility - Version 6.1a ╞═══════════════╗");
  EXPECT_EQ(s.Row(11), "║ BBS Support Path: (For System Log, Page File, And Chat Log)                  ║");
  for (const auto& [row, col] : {std::pair{0, 0}, {0, 30}, {11, 5}, {24, 79}, {13, 40}}) {
    const Cell c = s.CellAt(row, col);
    EXPECT_EQ(PcForeground(c), 15) << row << "," << col;
    EXPECT_EQ(PcBackground(c), 1) << row << "," << col;
  }
  EXPECT_TRUE(StartsWith(s.Row(19), "║ Min Baud For Split Screen: 2400 ")) << door.Dump();

  for (int item = 0; item < kItemCount; ++item) {
    SCOPED_TRACE(item + 1);
    switch (item + 1) {
      case 1:
        // End (tmux's form), two words left (rxvt's and xterm's Ctrl-Left),
        // a letter, Home, Del.
        door.Type("\x1b[4~\x1bOd\x1b[1;5DX\x1b[H\x1b[3~");
        ASSERT_TRUE(door.WaitForText("eason XFor Chatting?")) << door.Dump();
        break;
      case 5: door.Type("mytext"); break;
      case 7: door.Type("\x19jane doe"); break;
      case 13: door.Type("\x19" "300"); break;
      case 14:
        door.Type(" ");
        ASSERT_TRUE(door.WaitForText("Let Users Redraw Screen: Yes")) << door.Dump();
        break;
      case 17:
        door.Type("\r");
        ASSERT_TRUE(door.WaitForText("Color Sample")) << door.Dump();
        door.Type(keys::kDown);
        ASSERT_TRUE(door.WaitFor([](const VtScreen& v) { return PcForeground(v.CellAt(4, 60)) == 8; }))
            << door.Dump();
        door.Type("\r");
        ASSERT_TRUE(door.WaitFor([](const VtScreen& v) { return !v.Contains("Color Sample"); })) << door.Dump();
        EXPECT_TRUE(Selected(s, item)) << "the item stays selected under the picker";
        break;
      default: break;
    }
    if (item + 1 < kItemCount) {
      door.Type(keys::kDown);
      ASSERT_TRUE(door.WaitFor([&](const VtScreen& v) { return OnlySelected(v, item + 1); })) << door.Dump();
    }
  }
  EXPECT_NE(s.Row(10).find(RealPath(dir.path()) + "/mytext/"), std::string::npos) << door.Dump();
  EXPECT_TRUE(StartsWith(s.Row(20), "║   Number Of Times To Page: 44 ")) << "what is kept" << door.Dump();
  door.Type(keys::kDown);  // nothing below the last item
  door.Type(keys::kEsc);
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();

  ConfigRecord want = Parse(before);
  want.ReasonPrompt = "eason XFor Chatting? ";
  want.TextFilePath = RealPath(dir.path()) + "/mytext/";
  want.SysopName = "Jane Doe";
  want.PageCount = 44;
  want.UsersMayRedraw = true;
  want.DefaultFg = 8;
  const auto want_bytes = parlance::SerializeConfig(want);
  EXPECT_EQ(dir.Read("PARLANCE.CFG").value_or(""), std::string(want_bytes.begin(), want_bytes.end()));

  // The terminal as it was: its modes, the cursor shown, cursor keys back
  // in normal mode, no colour left on, the form gone.
  const auto modes = door.final_modes();
  ASSERT_TRUE(modes.has_value());
  const termios fresh = FreshModes();
  EXPECT_EQ(modes->c_iflag, fresh.c_iflag);
  EXPECT_EQ(modes->c_oflag, fresh.c_oflag);
  EXPECT_EQ(modes->c_lflag, fresh.c_lflag);
  EXPECT_EQ(modes->c_cflag, fresh.c_cflag);
  const std::string& out = door.output();
  EXPECT_LT(out.rfind("\x1b[?25l"), out.rfind("\x1b[?25h")) << "cursor left hidden";
  EXPECT_LT(out.rfind("\x1b[?1h"), out.rfind("\x1b[?1l")) << "keypad left in application mode";
  EXPECT_FALSE(s.Contains("Configuration Utility")) << door.Dump();
  EXPECT_FALSE(s.Contains("═")) << door.Dump();
  const Cell after = s.CellAt(s.Cursor().row, s.Cursor().col);
  EXPECT_EQ(PcBackground(after), 0);
}

// A full-screen editor: the form on the alternate screen, so Esc gives back
// the terminal's own lines (here the first run's one line) with nothing of
// the form above them in the scrollback.
TEST(ConfigEditor, RunsOnTheAlternateScreenAndGivesTheTerminalsLinesBack) {
  Pump pump;
  TempDir dir;
  Door door(pump, dir, {"/C"});
  const VtScreen& s = door.screen();
  ASSERT_TRUE(door.WaitFor([&](const VtScreen& v) { return v.Row(24) == kBottomRow; })) << door.Dump();
  door.Type(keys::kEsc);
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();

  constexpr std::string_view kDefaults = "■ Writing Default Parlance Configuration";
  EXPECT_EQ(s.Row(0), kDefaults) << door.Dump();
  for (int row = 1; row < s.rows(); ++row) EXPECT_EQ(s.Row(row), "") << row << door.Dump();
  EXPECT_TRUE(s.scrollback().empty()) << s.scrollback().front();
  const std::string& out = door.output();
  const auto enter = out.find("\x1b[?1049h");
  ASSERT_NE(enter, std::string::npos) << "the alternate screen taken";
  EXPECT_LT(out.find(kDefaults), enter) << "said once, before the form";
  EXPECT_LT(enter, out.rfind("\x1b[?1049l"));
  EXPECT_TRUE(dir.Exists("PARLANCE.CFG"));
  ASSERT_TRUE(door.final_modes().has_value());
  const termios fresh = FreshModes();
  EXPECT_EQ(door.final_modes()->c_lflag, fresh.c_lflag);
  EXPECT_EQ(door.final_modes()->c_iflag, fresh.c_iflag);
}

// The field editor's cursor shows on every terminal, also after a Yes/No
// item hid it: on screen and tmux the "very visible" cursor is a blink mode
// that leaves a hidden cursor hidden. Where the terminal has cursor shapes,
// insert is a block and overwrite an underline.
TEST(ConfigEditor, TheFieldCursorShowsOnEveryTerminal) {
  struct Case {
    const char* term;
    bool shapes;
  };
  for (const Case& c : {Case{"xterm-256color", true}, Case{"tmux-256color", true}, Case{"screen", false}}) {
    SCOPED_TRACE(c.term);
    Pump pump;
    TempDir dir;
    WritePagingConfig(dir, "00:00", "23:59");
    Door door(pump, dir, {"/C"}, {{"TERM", c.term}});
    const VtScreen& s = door.screen();
    ASSERT_TRUE(door.WaitFor([&](const VtScreen& v) { return v.Row(24) == kBottomRow && OnlySelected(v, 0); }))
        << door.Dump();
    constexpr int kToggle = 13, kPageCount = 12;  // "Let Users Redraw Screen", "Number Of Times To Page"
    for (int item = 0; item < kToggle; ++item) door.Type(keys::kDown);
    ASSERT_TRUE(door.WaitFor([&](const VtScreen& v) { return OnlySelected(v, kToggle) && !v.cursor_visible(); }))
        << "the toggle hides the cursor" << door.Dump();
    door.Type(keys::kUp);
    const auto on_field = [&](const VtScreen& v) {
      return OnlySelected(v, kPageCount) && v.cursor_visible() && v.Cursor().row == kItems[kPageCount].y - 1 &&
             v.Cursor().col == kItems[kPageCount].x - 1;
    };
    ASSERT_TRUE(door.WaitFor(on_field)) << "visible " << s.cursor_visible() << door.Dump();
    if (c.shapes) {
      EXPECT_EQ(s.cursor_shape(), VTERM_PROP_CURSORSHAPE_BLOCK) << "insert";
      door.Type("\x1b[2~");  // Ins: overwrite
      EXPECT_TRUE(door.WaitFor([&](const VtScreen& v) {
        return v.cursor_visible() && v.cursor_shape() == VTERM_PROP_CURSORSHAPE_UNDERLINE;
      })) << "overwrite";
    }
    door.Type(keys::kEsc);
    ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
    EXPECT_TRUE(s.cursor_visible()) << "the terminal's cursor back";
  }
}

// A terminal type with no description here (kitty's on a machine without
// it, or one nobody knows) gets the closest description there is, said once
// before the form; every key works, Esc too, and the terminal comes back.
TEST(ConfigEditor, AnUnknownTerminalTypeStillGivesTheForm) {
  struct Case {
    const char* term;
    const char* used;
  };
  for (const Case& c : {Case{"xterm-kitty", "xterm-256color"}, Case{"parlance-unknown-terminal", "ansi"}}) {
    SCOPED_TRACE(c.term);
    Pump pump;
    TempDir dir;
    WritePagingConfig(dir, "00:00", "23:59");
    Door door(pump, dir, {"/C"}, {{"TERM", c.term}});
    ASSERT_TRUE(door.WaitFor([&](const VtScreen& v) { return v.Row(24) == kBottomRow && OnlySelected(v, 0); }))
        << door.Dump();
    door.Type(keys::kDown);
    ASSERT_TRUE(door.WaitFor([&](const VtScreen& v) { return OnlySelected(v, 1); })) << door.Dump();
    door.Type(keys::kEsc);
    ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
    const std::string said = std::string("Parlance: no terminal description for TERM=") + c.term +
                             ", the local screen uses " + c.used + "\r\n";
    const std::string& out = door.output();
    const auto at = out.find(said);
    ASSERT_NE(at, std::string::npos) << door.Dump();
    EXPECT_EQ(out.find(said, at + 1), std::string::npos) << "said once";
    EXPECT_LT(at, out.find("\x1b[?1049h")) << "before the form";
    ASSERT_TRUE(door.final_modes().has_value());
    EXPECT_EQ(door.final_modes()->c_lflag, FreshModes().c_lflag);
    EXPECT_EQ(door.final_modes()->c_iflag, FreshModes().c_iflag);
  }
}

// The door as another user starts it: for root, nobody with no groups of
// root's, so a sysop's folder and files keep their modes for it.
ProcessOptions AsNobody(const TempDir& dir, std::vector<std::string> args) {
  if (geteuid() != 0) return DoorOptions(dir, std::move(args));
  ProcessOptions o = DoorOptions(dir, {});
  o.program = "/usr/bin/setpriv";
  o.args = {"--reuid=65534", "--regid=65534", "--clear-groups", PARLANCE_BINARY};
  o.args.insert(o.args.end(), args.begin(), args.end());
  return o;
}

// Edits that cannot be saved are said where the sysop sees them, once the
// terminal is back, and the run ends with 1; the file loaded is left alone.
TEST(ConfigEditor, ASaveThatFailsSaysSoAndEndsWithOne) {
  Pump pump;
  TempDir dir;
  WritePagingConfig(dir, "00:00", "23:59");
  const auto before = dir.Read("PARLANCE.CFG");
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);  // the door may read it, not write beside it
  PtyProcess door(pump, AsNobody(dir, {"/C"}));
  ASSERT_TRUE(door.WaitFor([&](const VtScreen& v) { return v.Row(24) == kBottomRow && OnlySelected(v, 0); }))
      << door.Dump();
  door.Type("\x19Lost edit");
  door.Type(keys::kEsc);
  const auto code = door.WaitForExit();
  chmod(dir.path().c_str(), 0700);
  ASSERT_EQ(code, 1) << door.Dump();
  const VtScreen& s = door.screen();
  EXPECT_GE(s.FindRow("Parlance: PARLANCE.CFG could not be saved: Permission denied"), 0) << door.Dump();
  EXPECT_FALSE(s.Contains("Configuration Utility")) << "said after the form has gone" << door.Dump();
  EXPECT_EQ(dir.Read("PARLANCE.CFG"), before);
}

// A sysop's 0600 configuration, run by another user, a run or the editor:
// the reason and the path, exit 1, and the file exactly as it was.
TEST(ConfigEditor, AConfigurationTheDoorMayNotReadIsNeverOverwritten) {
  for (const char* mode : {"/L", "/C"}) {
    SCOPED_TRACE(mode);
    Pump pump;
    TempDir dir;
    WritePagingConfig(dir, "18:00", "19:00");
    const auto before = dir.Read("PARLANCE.CFG");
    // Another user's 0600 file; for a user that is not root, a file of its own
    // it may not read.
    ASSERT_EQ(chmod(dir.PathOf("PARLANCE.CFG").c_str(), geteuid() == 0 ? 0600 : 0), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // even where the door could write
    PtyProcess door(pump, AsNobody(dir, {mode, "/NJohn", "Smith!"}));
    ASSERT_EQ(door.WaitForExit(), 1) << door.Dump();
    EXPECT_NE(door.output().find("■ Cannot Read " + dir.PathOf("PARLANCE.CFG") +
                                 ": Permission denied, Parlance Aborted!\r\n"),
              std::string::npos)
        << door.Dump();
    EXPECT_EQ(door.output().find("Writing Default"), std::string::npos);
    chmod(dir.PathOf("PARLANCE.CFG").c_str(), 0600);
    EXPECT_EQ(dir.Read("PARLANCE.CFG"), before);
    EXPECT_FALSE(dir.Exists("PARLANCE.LOG"));
  }
}

TEST(ConfigEditor, MonochromeFormIsBrightWhiteOnBlack) {
  Pump pump;
  TempDir dir;
  WritePagingConfig(dir, "00:00", "23:59");
  Door door(pump, dir, {"/C"}, {{"NO_COLOR", "1"}});
  ASSERT_TRUE(door.WaitFor([](const VtScreen& v) { return v.Row(24) == kBottomRow && v.CellAt(2, 8).reverse; }))
      << "the field in black on light grey" << door.Dump();
  const Cell frame = door.screen().CellAt(0, 0);
  EXPECT_TRUE(frame.bold);
  EXPECT_FALSE(frame.reverse);
  EXPECT_EQ(PcBackground(frame), 0);
  EXPECT_TRUE(door.screen().CellAt(13, 40).bold);
  EXPECT_FALSE(door.screen().CellAt(13, 40).reverse);
  door.Type(keys::kEsc);
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
}

TEST(ConfigEditor, TerminationInThePickerSavesAndEndsWithinASecond) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Pump pump;
    TempDir dir;
    WritePagingConfig(dir, "00:00", "23:59");
    const ConfigRecord before = Parse(dir.Read("PARLANCE.CFG").value_or(""));
    Door door(pump, dir, {"/C"});
    ASSERT_TRUE(door.WaitFor([&](const VtScreen& v) { return v.Row(24) == kBottomRow && OnlySelected(v, 0); }))
        << door.Dump();
    door.Type("\x19Typed before the end");
    for (int item = 1; item < 16; ++item) door.Type(keys::kDown);
    door.Type(std::string(keys::kDown) + "\r");
    ASSERT_TRUE(door.WaitForText("Color Sample")) << door.Dump();
    const auto sent = std::chrono::steady_clock::now();
    door.Signal(sig);
    ASSERT_EQ(door.WaitForExit(Duration{1000}), 0) << door.Dump();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
    ConfigRecord want = before;
    want.ReasonPrompt = "Typed before the end";
    const auto want_bytes = parlance::SerializeConfig(want);
    EXPECT_EQ(dir.Read("PARLANCE.CFG").value_or(""), std::string(want_bytes.begin(), want_bytes.end()));
    ASSERT_TRUE(door.final_modes().has_value());
    EXPECT_TRUE(door.final_modes()->c_lflag & ICANON);
  }
}

// The message says what became of PARLANCE.CFG: untouched, or just written
// with the defaults on a first run.
TEST(ConfigEditor, WithoutATerminalSaysSoOnStandardErrorAndEndsWithOne) {
  for (const bool first_run : {false, true}) {
    SCOPED_TRACE(first_run);
    TempDir dir;
    if (!first_run) WritePagingConfig(dir, "00:00", "23:59");
    const std::string before = dir.Read("PARLANCE.CFG").value_or("");
    const Detached r = RunDetached(dir, {"/C"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("/C needs a terminal"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(first_run ? "PARLANCE.CFG was written with the defaults" : "PARLANCE.CFG is unchanged"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, first_run ? "■ Writing Default Parlance Configuration\n" : "");
    const std::string after = dir.Read("PARLANCE.CFG").value_or("");
    if (first_run)
      EXPECT_EQ(after.size(), parlance::kConfigSize);
    else
      EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace e2e
