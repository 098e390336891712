// The door run from start to end on fakes: usage screen, first run, local
// run, start-up failures, the chat style and the terminal handed back.
#include "door/driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <algorithm>
#include <optional>
#include <functional>
#include <fstream>
#include <vector>

#include "config_editor/field_edit.h"
#include "core/config.h"
#include "comm/line_state.h"
#include "core/context.h"
#include "tests/fakes/fakes.h"
#include "tests/texts/usage_screen.h"

namespace parlance {
namespace {

using testing::FakeDisplay;
using testing::FakePortFactory;
using testing::TempDir;

using testing::TestDoor;
using testing::kUsageScreen;

const std::string kWriting = "\xFE Writing Default Parlance Configuration";
const std::vector<std::string> kNoParameters = {
    "\xFE No Command Line Parameters Specified, Parlance Aborted!", testing::kTypeForHelp};

// A configuration in the working directory before the run.
void WriteConfig(const TempDir&, void (*change)(ConfigRecord&)) {
  ConfigRecord cfg;
  SetConfigDefaults(cfg);
  change(cfg);
  SaveConfig(cfg);
}

TEST(Driver, UsageScreenOnlyForAnExactFirstParameter) {
  struct Case { std::vector<std::string> args; bool usage; };
  const std::vector<Case> cases = {
      {{"?"}, true}, {{"/?"}, true}, {{"-?"}, true}, {{"/?", "/L"}, true},
      {{"/L", "/?"}, false}, {{"?/"}, false}, {{"/??"}, false}, {{"\\?"}, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    TestDoor door;
    const int code = RunDoor(door.ctx, c.args);
    const std::string what = ::testing::PrintToString(c.args);
    if (c.usage) {
      EXPECT_EQ(code, 0) << what;
      EXPECT_EQ(door.display.lines, kUsageScreen) << what;
      EXPECT_FALSE(dir.Exists("PARLANCE.CFG")) << "nothing is written for " << what;
      EXPECT_EQ(door.display.begins, 0) << what;
    } else {
      EXPECT_NE(door.display.lines, kUsageScreen) << what;
      EXPECT_TRUE(dir.Exists("PARLANCE.CFG")) << what;
    }
  }
}

TEST(Driver, FirstRunWritesTheConfigurationOnce) {
  TempDir dir;
  {
    TestDoor door;
    EXPECT_EQ(RunDoor(door.ctx, {}), 1);
    std::vector<std::string> expected = {kWriting};
    expected.insert(expected.end(), kNoParameters.begin(), kNoParameters.end());
    EXPECT_EQ(door.display.lines, expected);
    EXPECT_EQ(dir.Read("PARLANCE.CFG").size(), kConfigSize);
    EXPECT_EQ(door.display.begins, 0);
  }
  // A second run loads the file as it stands and does not write it again.
  std::string edited = dir.Read("PARLANCE.CFG");
  edited[12] = 7;
  dir.Write("PARLANCE.CFG", edited);
  TestDoor door;
  EXPECT_EQ(RunDoor(door.ctx, {}), 1);
  EXPECT_EQ(door.display.lines, kNoParameters);
  EXPECT_EQ(dir.Read("PARLANCE.CFG"), edited);
  EXPECT_EQ(door.ctx.cfg.PageCount, 7);
}

// The line named on the command line reaches the line's factory before
// the first line of text, so a console on the caller's stdio moves off it.
TEST(Driver, TheNamedLineIsToldBeforeTheFirstLine) {
  TempDir dir;
  TestDoor door;
  door.ports.fail = true;
  std::size_t lines_by_then = 99;
  door.ports.on_name_line = [&] { lines_by_then = door.display.lines.size(); };
  RunDoor(door.ctx, {"/NJohn", "Smith!", "--line=stdio"});
  EXPECT_EQ(door.ports.command_line, "stdio");
  EXPECT_EQ(lines_by_then, 0u);
  ASSERT_FALSE(door.display.lines.empty());
  EXPECT_EQ(door.display.lines[0], kWriting);
}

// Which line a run opens: a line named on the command line or in the
// environment wins over DOOR32.SYS's handle and its "local" (said on the
// console); a handle that hands nothing over without one ends the run.
TEST(Driver, TheLineNamedAheadOfDoor32Sys) {
  const std::string kNoLine =
      "\xFE DOOR32.SYS names handle -1, which hands no line over: name the caller's line with "
      "--line=SPEC or PARLANCE_COM";
  struct Case {
    const char* what;
    std::string door32;
    std::vector<std::string> args;
    std::string env_line;  // the PARLANCE_COM<n> setting
    bool opened;           // the caller's line was asked for, not a local run
    std::string line;      // the console line said about it, or the failure
  };
  const std::vector<Case> cases = {
      {"handle -1, no line named", "2\r\n-1\r\n", {"/3"}, "", false, kNoLine + "1"},
      {"serial handle -1, on COM3", "1\r\n-1\r\n", {"/P3", "/3"}, "", false, kNoLine + "3"},
      {"socket handle 0, no line named", "2\r\n0\r\n", {"/3"}, "", false,
       "\xFE DOOR32.SYS names handle 0, which hands no line over: name the caller's line with "
       "--line=SPEC or PARLANCE_COM1"},
      {"handle -1 and --line", "2\r\n-1\r\n", {"/3", "--line=connect:127.0.0.1:5000"}, "", true,
       "\xFE --line=connect:127.0.0.1:5000 names the caller's line, not DOOR32.SYS's handle -1"},
      {"a socket handle and the environment", "2\r\n7\r\n", {"/3"}, "PARLANCE_COM1=telnet-fd:7", true,
       "\xFE PARLANCE_COM1=telnet-fd:7 names the caller's line, not DOOR32.SYS's handle 7"},
      {"--line wins over the environment", "2\r\n7\r\n", {"--line=fd:7", "/3"}, "PARLANCE_COM1=fd:9", true,
       "\xFE --line=fd:7 names the caller's line, not DOOR32.SYS's handle 7"},
      {"local, no line named", "0\r\n0\r\n", {"/3"}, "", false, ""},
      {"local and --line", "0\r\n0\r\n", {"/3", "--line=fd:6"}, "", true,
       "\xFE DOOR32.SYS says local; --line=fd:6 names the caller's line"},
      {"local and the environment", "0\r\n0\r\n", {"/3"}, "PARLANCE_COM1=telnet-fd:6", true,
       "\xFE DOOR32.SYS says local; PARLANCE_COM1=telnet-fd:6 names the caller's line"},
      {"a socket handle alone", "2\r\n7\r\n", {"/3"}, "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteConfig(dir, [](ConfigRecord&) {});
    dir.Write("DOOR32.SYS", c.door32);
    TestDoor door;
    door.ports.fail = true;  // a line asked for ends the run there
    door.ports.env_line = c.env_line;
    const int code = RunDoor(door.ctx, c.args);
    EXPECT_EQ(!door.ports.opened.empty(), c.opened);
    EXPECT_EQ(door.ctx.caller.LocalMode, !c.opened && c.line.empty());
    const auto& lines = door.display.lines;
    const bool said = std::find(lines.begin(), lines.end(), c.line) != lines.end();
    EXPECT_TRUE(c.line.empty() || said) << ::testing::PrintToString(lines);
    if (!c.opened && !c.line.empty()) {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(door.display.errors, std::vector<std::string>{c.line});
    }
  }
}

// The long options' values that end the run before anything is written.
TEST(Driver, LongOptionsThatCannotBeTaken) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/L", "--line=bad"}, "\xFE --line=bad is not a line the door knows, Parlance Aborted!"},
      {{"/L", "--node=one"}, "\xFE --node=one is not a node number (0-65535), Parlance Aborted!"},
      {{"/L", "--charset=latin1"}, "\xFE --charset=latin1 is not cp437, utf8 or auto, Parlance Aborted!"},
      {{"/L", "--dir="}, "\xFE --dir needs a value, Parlance Aborted!"},
      {{"/L", "--dir=missing"}, "\xFE Cannot Run In --dir=missing: No such file or directory, Parlance Aborted!"},
  };
  for (const auto& [args, line] : cases) {
    TempDir dir;
    TestDoor door;
    EXPECT_EQ(RunDoor(door.ctx, args), 1) << line;
    EXPECT_EQ(door.display.lines, std::vector<std::string>{line});
    EXPECT_EQ(door.display.errors, std::vector<std::string>{line});
    EXPECT_FALSE(dir.Exists("PARLANCE.CFG")) << line;
  }
}

// --dir runs the door in that folder: its PARLANCE.CFG and PARLANCE.LOG,
// and a relative drop file's path, are the folder's. --node and --charset
// win over the environment's values.
TEST(Driver, PerCallSettingsOnTheCommandLine) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "/node2");
  dir.Write("node2/DOOR32.SYS", "0\r\n0\r\n0\r\nBBS\r\n1\r\nMARY LOU\r\n\r\n\r\n\r\n1\r\n2\r\n");
  TestDoor door;
  DoorEnvironmentOf(door.ctx).node_setting = "5";
  EXPECT_EQ(RunDoor(door.ctx, {"--dir=node2", "/3", "--node=9", "--charset=utf8"}), 0);
  EXPECT_TRUE(dir.Exists("node2/PARLANCE.CFG"));
  EXPECT_FALSE(dir.Exists("PARLANCE.CFG"));
  EXPECT_NE(dir.Read("node2/PARLANCE.LOG").find("Mary Lou Has Exited Parlance"), std::string::npos);
  EXPECT_EQ(door.status.node, 9);
  EXPECT_EQ(LineStateOf(door.ctx).charset_setting, "utf8");
}

// Keeps every picture presented, as rows of text and attributes.
class RecordingDisplay : public FakeDisplay {
 public:
  struct Frame {
    std::vector<std::string> rows;
    std::vector<uint8_t> first_attrs;  // column 1 of each row
  };
  void Present(Console& console) override {
    FakeDisplay::Present(console);
    Frame f;
    for (int y = 1; y <= kScreenRows; ++y) {
      std::string row;
      for (int x = 1; x <= kScreenCols; ++x) row += char(console.CharAt(x, y));
      f.rows.push_back(row);
      f.first_attrs.push_back(console.AttrAt(1, y));
    }
    frames.push_back(f);
  }
  std::vector<Frame> frames;
};

TEST(Driver, LocalRunGreetsAndSaysGoodbye) {
  TempDir dir;
  WriteConfig(dir, [](ConfigRecord& c) { c.DefaultFg = 14; c.DefaultBg = 1; c.DirectWrites = false; });
  TestDoor door;
  RecordingDisplay display;
  DoorContext ctx(Platform{door.clock, door.keyboard, display, door.speaker, door.waiter, door.ports});
  EXPECT_EQ(RunDoor(ctx, {"/L", "/NJohn", "Smith!"}), 0);

  EXPECT_EQ(display.begins, 1);
  EXPECT_EQ(display.ends, 1);
  EXPECT_FALSE(display.active);
  ASSERT_FALSE(display.lines.empty());
  EXPECT_EQ(display.lines.back(), "Parlance Exited");
  EXPECT_TRUE(door.ports.opened.empty()) << "no port in local mode";
  EXPECT_FALSE(ctx.console.direct_writes);
  EXPECT_EQ(ctx.vars.StartDir, dir.path() + "/");
  const CallerInfo& c = ctx.caller;
  EXPECT_EQ(c.UserName, "John Smith");
  EXPECT_TRUE(c.SplitScreen && c.AnsiMode && c.AvatarMode);
  EXPECT_EQ(ctx.emulator.LocalDefaultFg, 14);
  EXPECT_EQ(ctx.emulator.LocalDefaultBg, 1);

  // The first picture the operator sees: the banners on a screen cleared in
  // yellow on blue.
  ASSERT_FALSE(display.frames.empty());
  const auto& greeting = display.frames.front();
  EXPECT_EQ(greeting.rows[0].substr(0, 9), "Parlance ");
  EXPECT_EQ(greeting.rows[1].substr(0, 13), "Version 6.1a ");
  EXPECT_EQ(greeting.rows[5], std::string(80, ' '));
  EXPECT_EQ(greeting.rows[6].substr(0, 13), "Parlance 6.1a");
  EXPECT_NE(greeting.rows[6][30], ' ') << "the remote banner is 31 characters";
  EXPECT_EQ(greeting.rows[6].substr(31), std::string(49, ' '));
  EXPECT_EQ(greeting.first_attrs[0], 0x1E);
  EXPECT_EQ(greeting.first_attrs[6], 0x1E);
  EXPECT_EQ(ctx.console.AttrAt(80, 3), 0x1E);

  // The last picture: the farewell in light green, row 25 erased in 7 on 0.
  const auto& last = display.frames.back();
  int farewell = -1;
  for (int y = 0; y < kScreenRows; ++y)
    if (last.rows[y].rfind("Returning You To The BBS...", 0) == 0) farewell = y;
  ASSERT_GE(farewell, 0);
  EXPECT_EQ(last.first_attrs[farewell], 0x1A);
  EXPECT_EQ(last.rows[24], std::string(80, ' '));
  EXPECT_EQ(last.first_attrs[24], 0x07);

  const std::string log = dir.Read("PARLANCE.LOG");
  const auto entered = log.find("John Smith Has Entered Parlance");
  const auto exited = log.find("John Smith Has Exited Parlance");
  EXPECT_NE(entered, std::string::npos) << log;
  EXPECT_NE(exited, std::string::npos) << log;
  EXPECT_LT(entered, exited);
}

TEST(Driver, ConfigModeRunsTheEditorAndNothingElse) {
  TempDir dir;
  TestDoor door;
  EXPECT_EQ(RunDoor(door.ctx, {"/C", "/A1", "/S2400"}), 0);
  EXPECT_TRUE(door.ports.opened.empty());
  EXPECT_FALSE(dir.Exists("PARLANCE.LOG"));
  EXPECT_EQ(door.display.begins, door.display.ends);
  EXPECT_EQ(door.display.lines, std::vector<std::string>{kWriting});
  EXPECT_TRUE(door.display.full_screen) << "on the alternate screen, as full-screen editors run";
  // A missing drop file still ends the run before the editor.
  TestDoor missing;
  EXPECT_EQ(RunDoor(missing.ctx, {"/C", "/1"}), 1);
  EXPECT_EQ(missing.display.begins, 0);
}

TEST(Driver, ConfigModeWithoutATerminalSaysSoAndLeavesTheFileAlone) {
  TempDir dir;
  {
    TestDoor first;
    ASSERT_EQ(RunDoor(first.ctx, {"/L"}), 0);
  }
  std::string cfg = dir.Read("PARLANCE.CFG");
  cfg[2] = 14;  // not what the editor would write back
  dir.Write("PARLANCE.CFG", cfg);
  TestDoor door;
  door.display.headless = true;
  EXPECT_EQ(RunDoor(door.ctx, {"/C"}), 1);
  ASSERT_EQ(door.display.errors.size(), 1u);
  EXPECT_NE(door.display.errors[0].find("/C needs a terminal"), std::string::npos);
  EXPECT_FALSE(door.display.active);
  EXPECT_EQ(dir.Read("PARLANCE.CFG"), cfg);
}

// An edit that cannot be saved is said, once the terminal is back, and the
// run ends with 1; the file loaded stays as it was.
TEST(Driver, ConfigModeSaysSoWhenTheSaveFails) {
  TempDir dir;
  WriteConfig(dir, [](ConfigRecord& c) { c.PageCount = 3; });
  const std::string before = dir.Read("PARLANCE.CFG");
  TestDoor door;
  {
    testing::FileSizeLimit full(100);
    EXPECT_EQ(RunDoor(door.ctx, {"/C"}), 1);
  }
  EXPECT_TRUE(door.display.lines.empty());
  ASSERT_EQ(door.display.errors.size(), 1u);
  EXPECT_EQ(door.display.errors[0], "Parlance: PARLANCE.CFG could not be saved: File too large; the changes are lost");
  EXPECT_FALSE(door.display.active);
  EXPECT_EQ(dir.Read("PARLANCE.CFG"), before);
}

// A table of what may stand under PARLANCE.CFG, for a run and for /C. Only a
// missing file is given the defaults; one that cannot be read ends the run
// with its path and reason and is never replaced; a short one is read as far
// as it goes, the rest from the defaults, and said.
TEST(Driver, ConfigurationFilesTheDoorCannotUseAreSaidAndKept) {
  struct Case {
    const char* name;
    std::function<void()> make;
    bool as_user;
    int code;
    std::string line;  // what the operator is told (after "Writing Default" for a missing file)
  };
  ConfigRecord edited;
  SetConfigDefaults(edited);
  edited.PageStart = "18:00";
  const ConfigBytes b = SerializeConfig(edited);
  const std::string record(b.begin(), b.end());
  auto put = [](const std::string& content, mode_t mode) {
    return [content, mode] {
      std::ofstream("PARLANCE.CFG", std::ios::binary) << content;
      ::chmod("PARLANCE.CFG", mode);
      ::chmod(".", 0755);
    };
  };
  const std::string here = std::filesystem::current_path().string();
  const std::vector<Case> cases = {
      {"missing", [] {}, false, 0, ""},
      {"unreadable", put(record, 0), true, 1, ": Permission denied, Parlance Aborted!"},
      {"a directory", [] { std::filesystem::create_directory("PARLANCE.CFG"); }, false, 1,
       ": Is a directory, Parlance Aborted!"},
      {"reads fail", [] { std::filesystem::create_symlink("/proc/self/mem", "PARLANCE.CFG"); }, false, 1,
       ": Input/output error, Parlance Aborted!"},
      {"empty", put("", 0644), false, 0, " Holds 0 Of 468 Bytes, The Rest Taken From The Defaults"},
      {"18 bytes", put(record.substr(0, 18), 0644), false, 0,
       " Holds 18 Of 468 Bytes, The Rest Taken From The Defaults"},
      {"468 bytes", put(record, 0644), false, 0, ""},
  };
  for (const char* mode : {"/L", "/C"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode) + " " + c.name);
      TempDir dir;
      c.make();
      const auto before = std::filesystem::symlink_status("PARLANCE.CFG").type();
      const std::string content = before == std::filesystem::file_type::regular ? dir.Read("PARLANCE.CFG") : "";
      TestDoor door;
      int code = -1;
      if (c.as_user) {
        testing::WithoutPrivileges user;
        code = RunDoor(door.ctx, {mode});
      } else {
        code = RunDoor(door.ctx, {mode});
      }
      EXPECT_EQ(code, c.code);
      std::vector<std::string> told;
      const bool missing = before == std::filesystem::file_type::not_found;
      if (missing) told.push_back(kWriting);
      if (!c.line.empty()) {
        const std::string path = c.code ? "\xFE Cannot Read " + dir.path() + "/PARLANCE.CFG"
                                        : "\xFE " + dir.path() + "/PARLANCE.CFG";
        told.push_back(path + c.line);
      }
      const auto& lines = door.display.lines;
      EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::min(lines.size(), told.size())), told);
      EXPECT_EQ(door.display.errors, std::vector<std::string>(told.begin() + (missing ? 1 : 0), told.end()))
          << "on standard error as well";
      if (missing) {
        EXPECT_EQ(dir.Read("PARLANCE.CFG").size(), kConfigSize);
      } else {
        EXPECT_EQ(std::filesystem::symlink_status("PARLANCE.CFG").type(), before) << "left as it was";
        // The editor saves what its form showed: the short file made whole.
        const bool completed = mode == std::string("/C") && c.code == 0;
        if (before == std::filesystem::file_type::regular) {
          EXPECT_EQ(dir.Read("PARLANCE.CFG").substr(0, completed ? content.size() : std::string::npos), content);
        }
      }
      if (c.code != 0) {
        EXPECT_EQ(door.display.begins, 0) << "ended before the screen";
        EXPECT_FALSE(dir.Exists("PARLANCE.LOG"));
      } else {
        EXPECT_NE(door.ctx.cfg.DefaultFg, door.ctx.cfg.DefaultBg) << "never black on black";
        EXPECT_EQ(door.ctx.cfg.PageStart, c.name == std::string("468 bytes") ? "18:00" : "00:00");
        EXPECT_EQ(door.ctx.cfg.PageEnd, "23:59");
      }
    }
  }
}

// Defaults that cannot be written are no configuration: the run ends with
// the path and the reason, and nothing is left half written.
TEST(Driver, DefaultsThatCannotBeWrittenEndTheRun) {
  struct Case {
    const char* name;
    bool as_user;
    uint64_t size_limit;  // 0: none
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"an unwritable folder", true, 0, "Permission denied"},
      {"a full disk", false, 100, "File too large"},
  };
  for (const char* mode : {"/L", "/C"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode) + " " + c.name);
      TempDir dir;
      if (c.as_user) ::chmod(".", 0555);
      TestDoor door;
      int code = -1;
      {
        std::optional<testing::WithoutPrivileges> user;
        std::optional<testing::FileSizeLimit> full;
        if (c.as_user) user.emplace();
        if (c.size_limit) full.emplace(c.size_limit);
        code = RunDoor(door.ctx, {mode});
      }
      ::chmod(".", 0700);
      EXPECT_EQ(code, 1);
      const std::string told = "\xFE Cannot Write " + dir.path() + "/PARLANCE.CFG: " + c.reason + ", Parlance Aborted!";
      EXPECT_EQ(door.display.lines, (std::vector<std::string>{kWriting, told}));
      EXPECT_EQ(door.display.errors, std::vector<std::string>{told});
      EXPECT_EQ(door.display.begins, 0);
      EXPECT_TRUE(dir.Names().empty()) << "nothing half written";
    }
  }
}

TEST(Driver, StartUpTurnsOffEscRestoringAField) {
  TempDir dir;
  TestDoor door;
  FieldEditOf(door.ctx).CutBuffer = "old";
  EXPECT_EQ(RunDoor(door.ctx, {"/C"}), 0);
  EXPECT_FALSE(FieldEditOf(door.ctx).options.FieldEscRestores);
  EXPECT_TRUE(FieldEditOf(door.ctx).CutBuffer.empty()) << "the field editor starts afresh";
}

TEST(Driver, CallersLineIsOpenedSetAndClosed) {
  TempDir dir;
  TestDoor door;
  // The caller leaves the reason prompt with Esc, so the farewell goes out on a live line.
  // Nothing follows it within the gap a key sequence may have.
  door.waiter.steps.push_back([&] { door.ports.port->Feed("\x1b"); });
  door.waiter.steps.push_back(testing::FakeWaiter::kTimesOut);
  EXPECT_EQ(RunDoor(door.ctx, {"/P2", "/S9600", "/NAnn!"}), 0);
  ASSERT_EQ(door.ports.opened, std::vector<uint16_t>{1});
  ASSERT_NE(door.ports.port, nullptr);
  EXPECT_EQ(door.ports.port->bauds, std::vector<uint16_t>{9600});
  EXPECT_EQ(door.ports.port->deinits, 1);
  EXPECT_NE(door.ports.port->sent.find("Parlance 6.1a"), std::string::npos);
  EXPECT_NE(door.ports.port->sent.find("Returning You To The BBS..."), std::string::npos);
  // No speed given: the line keeps the speed it has.
  TestDoor unset;
  EXPECT_EQ(RunDoor(unset.ctx, {"/NAnn!"}), 0);
  EXPECT_TRUE(unset.ports.port->bauds.empty());
}

TEST(Driver, CallerWhoDropsCarrierStillGetsTheClosingSteps) {
  TempDir dir;
  TestDoor door;
  // The carrier goes at the first wait, while the caller is being paged.
  door.waiter.steps.push_back([&] { door.ports.port->carrier = false; });
  EXPECT_EQ(RunDoor(door.ctx, {"/NAnn!", "/A1", "/S2400"}), 0);
  EXPECT_EQ(door.waiter.stalled, 0) << "the lost carrier ends the wait";
  bool farewell = false;
  for (int y = 1; y <= kScreenRows; ++y)
    farewell = farewell || door.Row(y).rfind("Returning You To The BBS...", 0) == 0;
  EXPECT_TRUE(farewell) << "shown locally";
  EXPECT_EQ(door.ports.port->sent.find("Returning You To The BBS..."), std::string::npos)
      << "not sent to a caller who is gone";
  EXPECT_EQ(door.ports.port->deinits, 1);
  EXPECT_NE(dir.Read("PARLANCE.LOG").find("Ann Has Exited Parlance"), std::string::npos);
}

// Hands out ports that have lost their carrier.
class DeadLinePorts : public FakePortFactory {
 public:
  std::unique_ptr<Port> Open(uint16_t n) override {
    auto p = FakePortFactory::Open(n);
    port->carrier = false;
    return p;
  }
};

TEST(Driver, StartUpFailuresOfTheLine) {
  TempDir dir;
  WriteConfig(dir, [](ConfigRecord&) {});
  // The door's own line, then which line and why, that also on standard
  // error; a door stopped while it waits for its caller failed at nothing.
  struct Case { bool open_fails, init_fails, terminated; std::string said; int code; };
  const std::vector<Case> cases = {
      {true, false, false, "\xFE Cannot open the caller's line port 1: not a line", 1},
      {false, true, false, "\xFE Cannot open the caller's line port 1: No such device", 1},
      {false, true, true, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    TestDoor door;
    door.ports.fail = c.open_fails;
    door.ports.open_problem = "not a line";
    door.waiter.terminate = c.terminated;
    door.ports.init_fails = c.init_fails;
    door.ports.init_problem = "No such device";
    EXPECT_EQ(RunDoor(door.ctx, {"/A1"}), c.code);
    std::vector<std::string> lines;
    if (!c.said.empty()) lines = {"\x07Sorry, A FOSSIL Driver Is Required To Use Parlance", c.said};
    EXPECT_EQ(door.display.lines, lines);
    EXPECT_EQ(door.display.errors, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
    EXPECT_EQ(door.display.begins, 0);
  }
  {
    TestDoor door;
    DeadLinePorts ports;
    DoorContext ctx(Platform{door.clock, door.keyboard, door.display, door.speaker, door.waiter, ports});
    EXPECT_EQ(RunDoor(ctx, {"/A1", "/S2400"}), 1);
    const std::string said = "\xFE No carrier on the caller's line port 1";
    EXPECT_EQ(door.display.lines,
              (std::vector<std::string>{"\x07" "Carrier Not Detected, Parlance Returning To BBS!", said}));
    EXPECT_EQ(door.display.errors, std::vector<std::string>{said});
    EXPECT_EQ(ports.port->bauds, std::vector<uint16_t>{2400});
    EXPECT_EQ(ports.port->deinits, 0);
  }
  EXPECT_FALSE(dir.Exists("PARLANCE.LOG"));
}

TEST(Driver, SplitScreenDecision) {
  struct Case { std::vector<std::string> args; uint16_t min_split; bool split; };
  const std::vector<Case> cases = {
      {{"/A1"}, 2400, false},                 // no speed given
      {{"/A1"}, 0, true},
      {{"/A1", "/S2400"}, 2400, true},
      {{"/A1", "/S1200"}, 2400, false},
      {{"/A0", "/S38400"}, 2400, false},      // a plain caller never splits
      {{"/V1", "/S9600"}, 9600, true},
      {{"/A1", "/S38400"}, 38400, true},      // compared unsigned
      {{"/A1", "/S19200"}, 38400, false},
      {{"/L", "/A0"}, 65535, true},           // local mode forces it
      {{"/L", "/B"}, 2400, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const uint16_t min_split = c.min_split;
    ConfigRecord cfg;
    SetConfigDefaults(cfg);
    cfg.MinSplitBaud = min_split;
    SaveConfig(cfg);
    TestDoor door;
    EXPECT_EQ(RunDoor(door.ctx, c.args), 0);
    EXPECT_EQ(door.ctx.caller.SplitScreen, c.split) << ::testing::PrintToString(c.args) << " min " << min_split;
  }
}

// From the greeting on, row 25 holds the operator's status line and the
// door draws above it; the farewell takes it away again.
TEST(Driver, StatusLineStandsFromTheGreetingToTheFarewell) {
  TempDir dir;
  TestDoor door;
  bool looked = false;
  door.waiter.steps.push_back([&] {
    looked = true;
    EXPECT_EQ(door.Row(25).substr(0, 12), "Alt-(H)angUp");
    EXPECT_EQ(door.ctx.console.Window().y2, 24);
    EXPECT_EQ(door.ctx.console.AttrAt(80, 25), 0x70);
  });
  EXPECT_EQ(RunDoor(door.ctx, {"/L", "/B"}), 0);
  EXPECT_TRUE(looked) << "the chat waited";
  EXPECT_EQ(door.Row(25), std::string(80, ' '));
  EXPECT_EQ(door.ctx.console.Window().y2, 25);
}

// A display whose first picture ends the run, as a deep failure would.
class ExitingDisplay : public FakeDisplay {
 public:
  void Present(Console&) override { throw DoorExit{254}; }
};

TEST(Driver, TerminalIsHandedBackWhenTheRunEndsEarly) {
  TempDir dir;
  TestDoor door;
  ExitingDisplay display;
  DoorContext ctx(Platform{door.clock, door.keyboard, display, door.speaker, door.waiter, door.ports});
  EXPECT_EQ(RunDoor(ctx, {"/L", "/B"}), 254);
  EXPECT_EQ(display.begins, 1);
  EXPECT_EQ(display.ends, 1);
  EXPECT_FALSE(display.active);
}

}  // namespace
}  // namespace parlance

namespace parlance {
namespace {

// The console opens once the node and the caller are known, and what the
// run does is told to it: the editor, a chat reached straight with /B.
TEST(Driver, TellsTheConsoleTheNodeTheCallerAndTheActivity) {
  using E = testing::FakeDoorStatus::Entry;
  {
    TempDir dir;
    TestDoor door;
    door.waiter.steps.push_back([&] { door.keyboard.Type("\x1b"); });  // the operator ends the chat
    EXPECT_EQ(RunDoor(door.ctx, {"/P3", "/NAnn Lee!", "/B"}), 0);
    EXPECT_EQ(door.status.starts, 1);
    EXPECT_EQ(door.status.node, 2);
    EXPECT_EQ(door.status.user, "Ann Lee");
    EXPECT_EQ(door.status.sets, (std::vector<E>{{Activity::kAwaitingCaller, ""},
                                                {Activity::kRunning, ""},
                                                {Activity::kChat, ""},
                                                {Activity::kRunning, ""}}));
  }
  {
    TempDir dir;
    TestDoor door;
    EXPECT_EQ(RunDoor(door.ctx, {"/C"}), 0);
    EXPECT_EQ(door.status.starts, 1);
    EXPECT_EQ(door.status.sets, (std::vector<E>{{Activity::kEditor, ""}}));
  }
}

// The node the console and the page command are given is the BBS's:
// DOOR32.SYS line 11, else PARLANCE_NODE when it is a number, else the port.
TEST(Driver, TheConsolesNodeIsTheBbssNode) {
  const std::string door32 = "0\r\n0\r\n0\r\nBBS\r\n12\r\nAnn Lee\r\n\r\n20\r\n45\r\n1\r\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string line11;  // DOOR32.SYS written with this line 11 when the args read it
    std::string node_setting;
    uint16_t node;
  } cases[] = {
      {"the port without anything else", {"/P3", "/NAnn!", "/B"}, "", "", 2},
      {"PARLANCE_NODE", {"/P3", "/NAnn!", "/B"}, "", "9", 9},
      {"PARLANCE_NODE that is no number", {"/P3", "/NAnn!", "/B"}, "", "node9", 2},
      {"DOOR32.SYS line 11 first", {"/3", "/B"}, "5", "9", 5},
      {"DOOR32.SYS node 0", {"/3", "/B"}, "0", "9", 0},
      {"DOOR32.SYS without a node", {"/3", "/B"}, "", "9", 9},
      {"DOOR32.SYS node that is no number", {"/3", "/B"}, "x", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("DOOR32.SYS", door32 + c.line11 + "\r\n");
    TestDoor door;
    DoorEnvironmentOf(door.ctx).node_setting = c.node_setting;
    door.waiter.steps.push_back([&] { door.keyboard.Type("\x1b"); });
    EXPECT_EQ(RunDoor(door.ctx, c.args), 0);
    EXPECT_EQ(door.status.node, c.node);
  }
}

}  // namespace
}  // namespace parlance
