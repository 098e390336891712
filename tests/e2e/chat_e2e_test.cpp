// The chats end to end: a caller on a serial line (a pty) or a telnet socket,
// the operator on the door's terminal. Both screens compared cell by cell
// after a scripted chat in each mode; Alt-H on a socket; carrier loss and
// SIGTERM with the capture on; short terminals keep the status line.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/screen_compare.h"

namespace e2e {
namespace {

constexpr std::string_view kStatus = "Alt-(H)angUp (L)og (J)ump To DOS (U)pload  Ctrl-(P)lug Mode  Esc-Exit  Log: ";
const std::vector<std::string> kVisit = {"John Smith Has Entered Parlance", "John Smith Has Exited Parlance"};

std::vector<std::string> ChatArgs(bool split) {
  return {"/P1", "/NJohn", "Smith!", "/A1", split ? "/S38400" : "/S1200", "/B"};
}

// Waits until rows 1-24 of both screens agree; the difference when they never
// do. The caller's terminal has 24 rows like the operator's window, so that
// a line chat scrolls both alike.
std::string WaitForSamePicture(Pump& pump, const CallerLine& caller, const Door& door) {
  std::string diff;
  pump.Until([&] {
    CallerScreen shown(caller.received(), 24);
    diff = CompareRows(shown.screen(), door.screen(), 24);
    return diff.empty();
  });
  return diff;
}

// A chat with a caller on a serial line (a pty).
struct SerialChat {
  explicit SerialChat(bool split) : door(pump, dir, ChatArgs(split), {{"PARLANCE_COM1", caller.path()}}) {
    opened = caller.WaitForText(split ? "Remote User: John Smith" : "Hello John, This Is");
  }
  Pump pump;
  TempDir dir;
  CallerLine caller{pump};
  Door door;
  bool opened = false;  // the caller sees the chat
};

// CHAT.LOG's lines.
std::vector<std::string> ChatLog(const TempDir& dir) { return CrlfLines(dir.Read("CHAT.LOG").value_or("")); }

TEST(ChatE2e, BothScreensShowTheSamePictureInEachChat) {
  for (bool split : {true, false}) {
    SCOPED_TRACE(split ? "split screen" : "line chat");
    SerialChat chat(split);
    auto& [pump, dir, caller, door, opened] = chat;
    ASSERT_TRUE(opened) << door.Dump();
    EXPECT_TRUE(door.WaitFor([](const VtScreen& s) { return s.Row(24).rfind(kStatus, 0) == 0; })) << door.Dump();

    caller.Type("Hello sysop, are you there?\r");
    ASSERT_TRUE(door.WaitForText("are you there?")) << door.Dump();
    door.Type("Yes, right here.\rWhat can I do for you?");
    ASSERT_TRUE(caller.WaitForText("What can I do for you?")) << caller.screen().Dump();
    caller.Type("\x1b");     // the caller's Esc does nothing,
    caller.Type("\x1b[A");   // and an arrow from the caller types nothing
    caller.Type(std::string(90, 'w') + " end\r");
    ASSERT_TRUE(door.WaitForText("w end")) << door.Dump();
    EXPECT_FALSE(door.screen().Contains("[A")) << door.Dump();
    // Enough lines for the line chat to scroll the operator's start-up lines away.
    for (int i = 0; i < 25; ++i) door.Type("line " + std::to_string(i) + "\r");
    door.Type("last");
    ASSERT_TRUE(caller.WaitForText("last")) << caller.screen().Dump();
    EXPECT_EQ(WaitForSamePicture(pump, caller, door), "");

    door.Type("\x1b");
    ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
    if (!split) {
      EXPECT_TRUE(caller.WaitForText("SysOp Chat Mode Exited At")) << caller.screen().Dump();
    }
    EXPECT_TRUE(caller.WaitForText(kFarewell)) << caller.screen().Dump();
    EXPECT_TRUE(FreshLogHolds(dir, kVisit));
  }
}

TEST(ChatE2e, AltHOnASocketSaysClickThenCloses) {
  Pump pump;
  TempDir dir;
  const uint16_t port = FreeLoopbackPort();
  TelnetClient client(pump);
  Door door(pump, dir, ChatArgs(true), {{"PARLANCE_COM1", "listen:127.0.0.1:" + std::to_string(port)}});
  ASSERT_TRUE(client.Connect(port, kTimeout, [&] { return door.finished(); })) << door.Dump();
  ASSERT_TRUE(client.WaitForData("Remote User: John Smith")) << door.Dump();
  door.Type(keys::Alt('h'));
  ASSERT_TRUE(client.WaitForData("<Click>")) << client.screen().Dump();
  EXPECT_TRUE(client.WaitForClose());
  const std::size_t click = client.data().find("<Click>");
  EXPECT_EQ(client.data().find(kFarewell, click), std::string::npos) << "the line is gone before the farewell";
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  EXPECT_TRUE(FreshLogHolds(dir, kVisit));
}

TEST(ChatE2e, AltHOnASerialLineSendsNothingAfterTheClick) {
  for (bool split : {true, false}) {
    SCOPED_TRACE(split ? "split screen" : "line chat");
    SerialChat chat(split);
    auto& [pump, dir, caller, door, opened] = chat;
    ASSERT_TRUE(opened) << door.Dump();
    door.Type(keys::Alt('h'));
    ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
    // What the door wrote before it ended may still be on its way through the pty.
    EXPECT_TRUE(caller.WaitForBytes("<Click>\r\n"));
    const std::string& got = caller.received();
    const std::size_t click = got.find("<Click>\r\n");
    ASSERT_NE(click, std::string::npos) << got;
    EXPECT_EQ(got.substr(click), "<Click>\r\n") << "the line is let go of after the click";
    EXPECT_TRUE(door.screen().Contains(kFarewell)) << "the operator still sees the farewell" << door.Dump();
    EXPECT_TRUE(FreshLogHolds(dir, kVisit));
  }
}

// A paste arrives faster than one byte per wait: every byte is echoed, in
// order, and the capture holds the text as pasted.
TEST(ChatE2e, APasteOfTwoThousandCharactersLosesNothing) {
  SerialChat chat(true);
  auto& [pump, dir, caller, door, opened] = chat;
  ASSERT_TRUE(opened) << door.Dump();
  door.Type(keys::Alt('l'));
  ASSERT_TRUE(door.WaitForText("Log: ON")) << door.Dump();
  std::string paste;
  for (int i = 0; paste.size() < 2000; ++i) paste += "word" + std::to_string(i) + (i % 7 ? " " : "  ");
  paste.resize(2000);
  paste.back() = '.';
  caller.Type(paste);
  ASSERT_TRUE(caller.WaitForBytes(paste.substr(paste.size() - 20))) << caller.received().size();
  door.Type("\x1b");
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  std::string captured;
  for (const std::string& line : ChatLog(dir)) {
    if (line.rfind("JS> ", 0) == 0) captured += line.substr(4);
  }
  EXPECT_EQ(captured, paste);
}

TEST(ChatE2e, CarrierLossClosesTheCapture) {
  SerialChat chat(true);
  auto& [pump, dir, caller, door, opened] = chat;
  ASSERT_TRUE(opened) << door.Dump();
  door.Type(keys::Alt('l'));
  ASSERT_TRUE(door.WaitForText("Log: ON")) << door.Dump();
  caller.Type("finished line\runfinished");
  ASSERT_TRUE(door.WaitForText("unfinished")) << door.Dump();
  caller.HangUp();
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  const auto log = ChatLog(dir);
  ASSERT_GE(log.size(), 10u) << dir.Read("CHAT.LOG").value_or("");
  EXPECT_EQ(log[2], "System Operator Chatting With John Smith");
  EXPECT_EQ(log[5], "JS> finished line");
  EXPECT_EQ(log[6], "JS> unfinished");
  EXPECT_EQ(log[7], std::string(79, '-'));
  EXPECT_EQ(log[8].rfind("ASCII Capture File Closed At ", 0), 0u);
  EXPECT_EQ(log[9], std::string(79, '*'));
  EXPECT_TRUE(FreshLogHolds(dir, kVisit));
}

TEST(ChatE2e, SigtermDuringAChatClosesTheCaptureAndRestoresTheTerminal) {
  Pump pump;
  TempDir dir;
  Door door(pump, dir, {"/L", "/NJohn", "Smith!", "/B"});
  ASSERT_TRUE(door.WaitForText("Remote User: John Smith")) << door.Dump();
  door.Type(keys::Alt('l'));
  ASSERT_TRUE(door.WaitForText("Log: ON")) << door.Dump();
  door.Type("typed by the operator");
  ASSERT_TRUE(door.WaitForText("typed by the operator")) << door.Dump();
  door.Signal(SIGTERM);
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  const auto log = ChatLog(dir);
  ASSERT_GE(log.size(), 9u) << dir.Read("CHAT.LOG").value_or("");
  EXPECT_EQ(log[5], "SO> typed by the operator");
  EXPECT_EQ(log.back(), std::string(79, '*'));
  EXPECT_EQ(door.screen().Row(door.screen().LastNonBlankRow()), "Parlance Exited") << door.Dump();
  EXPECT_TRUE(FreshLogHolds(dir, kVisit));
}

// A lone Esc is the key at once, not after a terminal library's escape
// timeout of a second (the door waits 25 ms for a sequence to go on).
TEST(ChatE2e, ALoneEscEndsTheChatPromptly) {
  Pump pump;
  TempDir dir;
  Door door(pump, dir, {"/L", "/NJohn", "Smith!", "/B"});
  ASSERT_TRUE(door.WaitForText("Remote User: John Smith")) << door.Dump();
  const auto start = std::chrono::steady_clock::now();
  door.Type("\x1b");
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(took.count(), 500) << "ms from Esc to the end of the run";
}

// 80x24 (most terminals) and 80x23 (tmux with its status bar).
TEST(ChatE2e, ShortTerminalsShowTheStatusLineAndTheTypedText) {
  for (int rows : {24, 23}) {
    for (bool split : {true, false}) {
      SCOPED_TRACE(std::to_string(rows) + (split ? " split screen" : " line chat"));
      Pump pump;
      TempDir dir;
      CallerLine caller(pump);
      ProcessOptions options = DoorOptions(dir, ChatArgs(split), {{"PARLANCE_COM1", caller.path()}});
      options.rows = rows;
      PtyProcess door(pump, options);
      ASSERT_TRUE(caller.WaitForText(split ? "Remote User" : "Hello John")) << door.Dump();
      // Enough lines to take the line chat's cursor to the bottom row.
      for (int i = 0; i < 30; ++i) door.Type("line " + std::to_string(i) + "\r");
      door.Type("typed at the bottom");
      const VtScreen& s = door.screen();
      // The cursor stands after the typed text, on a row the terminal shows.
      EXPECT_TRUE(door.WaitFor([&](const VtScreen& v) {
        const int row = v.FindRow("typed at the bottom");
        return row >= 0 && v.Row(rows - 1).rfind(kStatus, 0) == 0 && v.Cursor().row == row &&
               v.Cursor().col == v.FindColumn(row, "typed at the bottom") + 19;
      })) << door.Dump() << "cursor " << s.Cursor().row << "," << s.Cursor().col;
      door.Type("\x1b");
      ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
    }
  }
}

}  // namespace
}  // namespace e2e
