// Prepared text screens: the file chosen per terminal, the control codes, the
// screen pauses, stopping and pausing, Avatar commands sent whole, and names
// that are not ordinary files.
#include "prompts/text_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/context.h"
#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::TempDir;
using testing::TestDoor;

struct Display : TestDoor {
  Display() {
    ctx.caller.UserName = "Joe Caller";
    ctx.cfg.SysopName = "Sam";
    ctx.cfg.DefaultFg = 7;
    ctx.cfg.DefaultBg = 0;
  }
  uint8_t Show(const std::string& content) {
    dir.Write("SCREEN.ASC", content);
    return DisplayFile(ctx, "SCREEN.ASC");
  }
  // What the caller received, for a plain caller (no closing colour).
  const std::string& Sent() const { return port->sent; }
  TempDir dir;
};

struct ChoiceCase {
  const char* name;
  void (TestDoor::*term)();
  std::vector<std::string> files;  // base PAGE with these extensions
  std::string sent;
};

TEST(ShowTextFile, PicksTheBestFileTheTerminalShows) {
  // The default colour before, after the file and again at the end.
  const std::string ansi_default = "\x1b[0;37;40m";
  const std::string avt_default = "\x16\x01\x07";
  const std::string ansi_after = ansi_default + ansi_default;
  const std::string avt_after = avt_default + avt_default;
  const std::vector<ChoiceCase> cases = {
      {"avatar takes .AVT first", &TestDoor::Avatar, {"AVT", "ANS", "ASC"},
       avt_default + "avt" + avt_after},
      {"avatar falls back to .ANS", &TestDoor::Avatar, {"ANS", "ASC"},
       avt_default + "ans" + avt_after},
      {"ansi never takes .AVT", &TestDoor::Ansi, {"AVT", "ASC"},
       ansi_default + "asc" + ansi_after},
      {"ansi takes .ANS", &TestDoor::Ansi, {"ANS", "ASC"}, ansi_default + "ans" + ansi_after},
      {"plain gets the uncoloured fallback", &TestDoor::Plain, {"ANS", "AVT"}, "Paging...\r\n"},
      {"plain takes .ASC", &TestDoor::Plain, {"ANS", "ASC"}, "asc"},
      {"ansi fallback in its colours", &TestDoor::Ansi, {},
       ansi_default + "\x1b[1;33;44mPaging...\r\n" + ansi_default},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Display door;
    (door.*c.term)();
    for (const auto& ext : c.files) {
      std::string lower = ext;
      for (char& ch : lower) ch = char(ch - 'A' + 'a');
      door.dir.Write("PAGE." + ext, lower);
    }
    ShowTextFile(door.ctx, "PAGE", "Paging...", 14, 1);
    EXPECT_EQ(door.Sent(), c.sent);
  }
}

TEST(ShowTextFile, FindsFilesInAnyCaseUnderTheTextPath) {
  Display door;
  std::filesystem::create_directory(door.dir.path() + "/text");
  door.dir.Write("text/page.asc", "lower");
  door.ctx.cfg.TextFilePath = door.dir.path() + "/text/";
  EXPECT_EQ(ShowTextFile(door.ctx, "PAGE", "fallback", 14, 1), DisplayShown);
  EXPECT_EQ(door.Sent(), "lower");
  EXPECT_TRUE(FileExists(door.dir.path() + "/text/PAGE.ASC"));
  EXPECT_FALSE(FileExists(door.dir.path() + "/text/NONE.ASC"));
  EXPECT_EQ(ShowTextFile(door.ctx, "NONE", "", 14, 1), 0);
}

struct CodeCase {
  const char* name;
  std::string file;
  std::string sent;
};

TEST(DisplayFile, HandlesItsControlCodes) {
  const std::vector<CodeCase> cases = {
      {"NUL is dropped", std::string("a\0b", 3), "ab"},
      {"Ctrl-F writes the caller's name, skips the placeholder", "\x06" "Axy", "Joe Callerxy"},
      {"Ctrl-K writes the operator's name", "[\x0bZ]", "[Sam]"},
      {"a low byte after Ctrl-F cancels the skip", "\x06\x07" "A", "Joe Caller\x07" "A"},
      {"bell, backspace and tab go out", "\x07\x08\x09", "\x07\x08\x09"},
      {"form feed, Ctrl-Z and ESC go out", "\x0c\x1a\x1b[0m", "\x0c\x1a\x1b[0m"},
      {"mode codes are not shown", "a\x02\x03\x04\x05" "b", "ab"},
      {"an unterminated escape at the end is harmless", "text\x1b[12", "text\x1b[12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Display door;
    EXPECT_EQ(door.Show(c.file), DisplayShown);
    EXPECT_EQ(door.Sent(), c.sent);
  }
}

TEST(DisplayFile, MissingFileIsResultZero) {
  Display door;
  EXPECT_EQ(DisplayFile(door.ctx, "NOPE.ASC"), DisplayNotOpened);
  EXPECT_EQ(door.Sent(), "");
}

// A screen that is not an ordinary file is one that does not exist: the
// next kind is taken, else the fallback line. A FIFO would wait in open()
// for a writer (the alarm ends the suite if it does).
TEST(ShowTextFile, WhatIsNotAnOrdinaryFileIsPassedOver) {
  alarm(20);
  for (auto kind : testing::kNotFiles) {
    SCOPED_TRACE(testing::Describe(kind));
    Display door;
    door.Plain();
    door.dir.MakeNotAFile("PAGE.ANS", kind);
    door.dir.MakeNotAFile("page.asc", kind);
    EXPECT_FALSE(FileExists("PAGE.ASC"));
    EXPECT_EQ(DisplayFile(door.ctx, "PAGE.ASC"), DisplayNotOpened);
    EXPECT_EQ(ShowTextFile(door.ctx, "PAGE", "Paging...", 14, 1), 0);
    EXPECT_EQ(door.Sent(), "Paging...\r\n");

    Display ansi;
    ansi.Plain();
    ansi.ctx.caller.AnsiMode = true;
    ansi.dir.MakeNotAFile("PAGE.ANS", kind);
    ansi.dir.Write("PAGE.ASC", "asc");
    EXPECT_EQ(ShowTextFile(ansi.ctx, "PAGE", "Paging...", 14, 1), DisplayShown);
    EXPECT_NE(ansi.Sent().find("asc"), std::string::npos) << ansi.Sent();
  }
  alarm(0);
}

TEST(DisplayFile, NameSkipEndsWithItsBlock) {
  for (char code : {'\x06', '\x0b'}) {
    Display door;
    std::string file(4095, 'x');
    file += code;
    file += "Az";
    EXPECT_EQ(door.Show(file), DisplayShown);
    EXPECT_EQ(door.Sent(), std::string(4095, 'x') + (code == 6 ? "Joe Caller" : "Sam") + "Az");
  }
}

TEST(DisplayFile, AvatarArgumentsInTheLowRangeGoOutWhole) {
  Display door;
  door.Avatar();
  // Attribute 4 (red), then a repeat of character 6 three times.
  EXPECT_EQ(door.Show("\x16\x01\x04" "hi" "\x19\x06\x03"), DisplayShown);
  EXPECT_EQ(door.Sent(), "\x16\x01\x04" "hi" "\x19\x06\x03" "\x16\x01\x07");
  EXPECT_EQ(door.ctx.console.AttrAt(1, 1), 0x04);
  EXPECT_EQ(door.Row(1).substr(0, 5), "hi\x06\x06\x06");
}

TEST(DisplayFile, StartsWithTheParsersReset) {
  Display ansi;
  ansi.Ansi();
  ansi.ctx.emulator.AnsiPut(0x1b);  // output before the file left a sequence open
  ansi.ctx.emulator.AnsiPut('[');
  ansi.Show("ok");
  EXPECT_EQ(ansi.Row(1).substr(0, 2), "ok");
  Display avatar;
  avatar.Avatar();
  avatar.ctx.emulator.AvatarPut(0x19);  // a repeat command waiting for its bytes
  avatar.Show("ok");
  EXPECT_EQ(avatar.Row(1).substr(0, 3), "ok ");
}

std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "L" + std::to_string(i) + "\r\n";
  return s;
}

int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// Where each More prompt stands: the line feeds sent before it.
std::vector<int> PromptLines(const std::string& sent) {
  std::vector<int> at;
  for (auto p = sent.find("More"); p != std::string::npos; p = sent.find("More", p + 1))
    at.push_back(Count(sent.substr(0, p), "\n"));
  return at;
}

struct PauseCase {
  const char* name;
  std::string file;
  std::string answers;   // one key per More prompt
  std::vector<int> at;   // line feeds before each prompt
  std::string prompt;    // the prompt text expected
};

TEST(DisplayFile, PausesEveryTwentyThreeLines) {
  const std::vector<PauseCase> cases = {
      {"yes at each prompt", Lines(50), "yy", {23, 46}, "More [Y/n/c] ? "},
      {"continuous at the first", Lines(50), "c", {23}, "More [Y/n/c] ? "},
      {"no ends the display", Lines(50), "n", {23}, "More [Y/n/c] ? "},
      {"Ctrl-E turns pauses off", "\x05" + Lines(50), "", {}, ""},
      {"Ctrl-B leaves No out", "\x02" + Lines(30), "y", {23}, "More [Y/c] ? "},
      {"Ctrl-D restarts the count", Lines(20) + "\x04" + Lines(30), "y", {43}, "More [Y/n/c] ? "},
      {"Ctrl-D turns pauses back on", "\x05" + Lines(30) + "\x04" + Lines(30), "y", {53},
       "More [Y/n/c] ? "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Display door;
    for (char a : c.answers) door.waiter.steps.push_back([&door, a] { door.keyboard.Type(std::string(1, a)); });
    EXPECT_EQ(door.Show(c.file), DisplayShown);
    EXPECT_EQ(PromptLines(door.Sent()), c.at);
    if (!c.at.empty()) {
      EXPECT_NE(door.Sent().find(c.prompt), std::string::npos);
    }
    EXPECT_TRUE(door.waiter.steps.empty());
    EXPECT_EQ(door.waiter.stalled, 0);
  }
  Display door;
  door.waiter.steps.push_back([&door] { door.keyboard.Type("n"); });
  door.Show(Lines(50));
  EXPECT_EQ(door.Sent().find("L24"), std::string::npos);
}

struct KeyCase {
  const char* name;
  std::string file;     // Ctrl-A in the file waits; the step answers it
  std::string typed;    // typed while Ctrl-A waits (Enter first)
  std::vector<std::string> later;  // typed at later waits
  uint8_t result;
  std::string sent;
  int purges;
};

TEST(DisplayFile, StopAndPauseKeys) {
  const std::vector<KeyCase> cases = {
      {"space stops, purges and ends the line", "\x01" "abc", "\r ", {}, DisplayStopped, "\r\n", 1},
      {"S stops", "\x01" "abc", "\rS", {}, DisplayStopped, "\r\n", 1},
      {"Ctrl-B makes stop keys do nothing", "\x02\x01" "abc", "\r ", {}, DisplayShown, "abc", 0},
      {"Ctrl-C allows stopping again", "\x02\x03\x01" "abc", "\rs", {}, DisplayStopped, "\r\n", 1},
      {"P pauses, and S only resumes", "\x01" "abc", "\rP", {"S"}, DisplayShown, "abc", 0},
      {"other keys are dropped", "\x01" "abc", "\rxq", {}, DisplayShown, "abc", 0},
      {"Ctrl-A waits for Enter only", "a\x01" "b", "xy", {"\r"}, DisplayShown, "ab", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Display door;
    door.waiter.steps.push_back([&door, t = c.typed] { door.keyboard.Type(t); });
    for (const auto& k : c.later) door.waiter.steps.push_back([&door, k] { door.keyboard.Type(k); });
    EXPECT_EQ(door.Show(c.file), c.result);
    EXPECT_EQ(door.Sent(), c.sent);
    EXPECT_EQ(door.port->purges, c.purges);
    EXPECT_TRUE(door.keyboard.keys.empty());
    EXPECT_TRUE(door.waiter.steps.empty()) << "every wait the case expects happened";
    EXPECT_EQ(door.waiter.stalled, 0);
  }
}

// A screen goes out in runs: the bytes up to a control code that waits, the
// end of a block, or what the line carries in 20 ms. However the runs fall,
// the caller and the local screen get exactly what one long run gives.
TEST(DisplayFile, RunBoundariesChangeNothingSeen) {
  struct Case {
    const char* name;
    std::string file;
    std::string answers;  // at the waits (More prompts)
    bool avatar;
  };
  const std::vector<Case> cases = {
      {"names across runs", "ab\x06" "Axy\x0b" "Zcd\x06\x07" "Ae", "", false},
      {"a name's skip ends with its block", std::string(4094, 'x') + "\x06" "QAz", "", false},
      {"Avatar arguments across runs", "\x16\x01\x04" "hi" "\x19\x06\x03" "\x16\x08\x02\x05" "at",
       "", true},
      {"Avatar arguments across a block", std::string(4093, 'y') + "\x16\x01\x1e" "ok", "", true},
      {"More after 23 line feeds, several to a run", Lines(50), "yy", false},
      {"More when pauses come back", "\x05" + Lines(30) + "\x04" + Lines(30), "y", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto show = [&](std::size_t run_bytes, std::string& rows) {
      Display door;
      c.avatar ? door.Avatar() : door.Plain();
      door.port->run_bytes = run_bytes;
      for (char a : c.answers) door.waiter.steps.push_back([&door, a] { door.keyboard.Type(std::string(1, a)); });
      EXPECT_EQ(door.Show(c.file), DisplayShown);
      EXPECT_EQ(door.waiter.stalled, 0);
      for (int y = 1; y <= kScreenRows; ++y) rows += door.Row(y) + "\n";
      return door.Sent();
    };
    std::string whole_rows;
    const std::string whole = show(0, whole_rows);
    for (std::size_t run : {1, 2, 3, 7, 64}) {
      SCOPED_TRACE(run);
      std::string rows;
      EXPECT_EQ(show(run, rows), whole);
      EXPECT_EQ(rows, whole_rows);
    }
  }
}

// One write per run, not per byte: what makes a screen fast on a socket.
TEST(DisplayFile, ARunIsOneTransmit) {
  Display door;
  EXPECT_EQ(door.Show(std::string(10000, 'z')), DisplayShown);
  EXPECT_EQ(door.port->transmits, 3) << "one per 4096-byte block";
  Display slow;
  slow.port->run_bytes = 100;  // what a 50000 bit/s line carries in 20 ms
  EXPECT_EQ(slow.Show(std::string(1000, 'z')), DisplayShown);
  EXPECT_EQ(slow.port->transmits, 10);
}

// A stop key that arrives while a run goes out stops the screen after that
// run: the rest is purged, and the line ends alike on both screens.
TEST(DisplayFile, StopKeyInMidRun) {
  Display door;
  door.port->run_bytes = 5;
  door.port->on_transmit = [&door] {
    if (door.port->transmits == 1) door.port->Feed(" ");
  };
  EXPECT_EQ(door.Show("abcdefghijklmnop"), DisplayStopped);
  EXPECT_EQ(door.Sent(), "abcde\r\n");
  EXPECT_EQ(door.port->purges, 1);
  EXPECT_EQ(door.Row(1).substr(0, 6), "abcde ");
  EXPECT_EQ(door.ctx.console.WhereX(), 1);
  EXPECT_EQ(door.ctx.console.WhereY(), 2);
}

TEST(DisplayFile, CallerKeysCountAsWell) {
  Display door;
  door.waiter.steps.push_back([&door] { door.port->Feed("\r "); });
  EXPECT_EQ(door.Show("\x01" "abc"), DisplayStopped);
}

TEST(DisplayFile, CarrierLossStopsTheDisplay) {
  Display door;
  door.port->carrier = false;
  EXPECT_EQ(door.Show("abc"), DisplayShown);
  EXPECT_FALSE(door.ctx.caller.Online);
  EXPECT_EQ(door.Row(1).substr(0, 3), "   ");
  // Ctrl-A gives up its wait when the carrier goes.
  Display waiting;
  EXPECT_EQ(waiting.Show("a\x01" "b"), DisplayShown);
  EXPECT_EQ(waiting.Row(1).substr(0, 2), "a ");
}

}  // namespace
}  // namespace parlance
