// The line chat on fakes: its opening and closing, the editing rules and
// word wrap on the shared line, colours only when the typist changes, the
// hot keys and every ending with the capture file checked line by line.
#include <gtest/gtest.h>

#include "chat/line_chat.h"
#include "tests/chat/chat_door.h"

namespace parlance {
namespace {

using testing::AnsiColor;
using testing::AvatarColor;
using testing::ChatDoor;

// 38 characters, the last two of them spaces. What is typed next continues on this same line, so
// captured lines begin with it unless Enter was pressed first.
const std::string kGreeting = "Hello John, This Is System Operator.  ";
// 0xCD is the double horizontal line in CP437. ANSI callers get all 79 bytes, Avatar callers the
// repeat code 0x19 with the count 0x4F (79), and plain callers hyphens.
const std::string kRule(79, '\xCD');
// A colour above 7 becomes bold plus its low three bits: 10 gives ESC[1;32;40m, 15 gives
// ESC[1;37;40m and 12 gives ESC[1;31;40m.
const std::string kGreen = AnsiColor(10, 0), kWhite = AnsiColor(15, 0), kUser = AnsiColor(12, 0);
const std::string kSysop = kGreen;
const std::string kFooterRule(79, '-');

// ChatDoor turns SplitScreen on, so it is turned off again here for the line chat. Steps must be
// queued before Run, which uses them up at its waits; replies are read once it returns.
struct LineDoor : ChatDoor {
  LineDoor() { ctx.caller.SplitScreen = false; }
  void Run() { LineChat(ctx); }
};

TEST(LineChat, OpensAndClosesForEachTerminal) {
  struct Case {
    const char* what;
    void (*mode)(LineDoor&);
    std::string opening, closing;
  };
  const std::string hyphens(79, '-');
  const std::vector<Case> cases = {
      {"ANSI", [](LineDoor& d) { d.Ansi(); },
       kGreen + "\r\nSysOp Chat Mode Entered At 21:07\r\n" + kWhite + kRule + "\r\n" + kSysop + kGreeting,
       "\r\n" + kWhite + kRule + "\r\n" + kGreen + "SysOp Chat Mode Exited At 21:07\r\n" + kWhite},
      {"Avatar", [](LineDoor& d) { d.Avatar(); },
       AvatarColor(10, 0) + "\r\nSysOp Chat Mode Entered At 21:07\r\n" + AvatarColor(15, 0) + "\x19\xCD\x4F\r\n" +
           AvatarColor(10, 0) + kGreeting,
       "\r\n" + AvatarColor(15, 0) + "\x19\xCD\x4F\r\n" + AvatarColor(10, 0) + "SysOp Chat Mode Exited At 21:07\r\n" +
           AvatarColor(15, 0)},
      {"plain", [](LineDoor& d) { d.Plain(); },
       "\r\nSysOp Chat Mode Entered At 21:07\r\n" + hyphens + "\r\n" + kGreeting,
       "\r\n" + hyphens + "\r\nSysOp Chat Mode Exited At 21:07\r\n"},
  };
  for (const auto& c : cases) {
    LineDoor door;
    c.mode(door);
    // Esc is the only step, so Start() holds just the opening and Reply(0) just the closing.
    door.Local("\x1b");
    door.Run();
    EXPECT_EQ(door.Start(), c.opening) << c.what;
    EXPECT_EQ(door.Reply(0), c.closing) << c.what;
    EXPECT_TRUE(door.ctx.caller.Online) << c.what;
    EXPECT_EQ(door.waiter.stalled, 0) << c.what;
  }
}

TEST(LineChat, GreetingUsesProperCaseNames) {
  LineDoor door;
  door.ctx.cfg.SysopName = "system operator";
  door.ctx.caller.UserName = "JOHN SMITH";
  door.Plain();
  door.Run();
  EXPECT_NE(door.Start().find("\r\nHello John, This Is System Operator.  "), std::string::npos);
  // WhereX counts from 1, so after 38 characters the cursor stands in column 39.
  EXPECT_EQ(door.ctx.console.WhereX(), int(kGreeting.size()) + 1) << "the cursor waits after the greeting";
}

// Each case: the capture on, what the sides type (after the greeting's line
// is ended), what the last step sends, and what CHAT.LOG holds at the end
// (the chat ending through carrier loss, which writes the unfinished line).
TEST(LineChat, EditingRulesAndWrap) {
  struct Step {
    char side;  // 'L' local keyboard, 'C' caller, 'T' a wait that times out
    std::string bytes;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string last_reply;
    std::vector<std::string> captured;
  };
  const std::string x70(70, 'x'), x75(75, 'x'), x76(76, 'x');
  // The 76th character on a line forces the break. With 70 x's, a space and "hello", the final "o"
  // is the 76th: five "\b \b" groups take the word back and it is sent again on the next line. The
  // capture drops the space at the break. Ctrl-Y blanks as many columns as were typed, three for
  // "abc", and the capture marks the erased line with ^Y instead of losing it.
  const std::vector<Case> cases = {
      {"backspace on an empty line sends nothing", {{'L', "\b"}}, "", {kGreeting}},
      {"DEL is backspace; the caller edits the line", {{'C', "ab\x7f"}}, kUser + "ab\b \b", {kGreeting, "a"}},
      {"Ctrl-Y on an empty line", {{'L', "\x19"}}, "\r\r", {kGreeting, "^Y"}},
      {"Ctrl-Y erases the line with spaces", {{'L', "abc\x19"}}, "abc\r   \r", {kGreeting, "abc^Y"}},
      {"76 characters without a space", {{'L', x76}}, x76 + "\r\n", {kGreeting, x76}},
      {"a 76th character that is a space", {{'L', x75 + " "}}, x75 + " \r\n", {kGreeting, x75}},
      {"a word moves to the next line",
       {{'L', x70 + " hello"}},
       x70 + " hello" + "\b \b\b \b\b \b\b \b\b \b" + "\r\nhello",
       {kGreeting, x70, "hello"}},
      {"the caller's Enter ends the shared line", {{'L', "one "}, {'C', "two\r"}}, kUser + "two\r\n",
       {kGreeting, "one two"}},
      {"Esc from the caller does nothing", {{'C', "\x1b"}, {'T', ""}}, kUser, {kGreeting}},
      {"Ctrl-P and other control bytes are ignored", {{'L', "\x10\x01\x1a"}}, "", {kGreeting}},
      {"colour codes only when the typist changes",
       {{'C', "a"}, {'C', "b"}, {'L', "c"}, {'L', "d"}},
       "d",
       {kGreeting, "abcd"}},
  };
  for (const auto& c : cases) {
    LineDoor door;
    door.Alt(scan::kAltL);
    // Enter ends the greeting's line, so each case starts on an empty line and the greeting is
    // always the first captured one.
    door.Local("\r");
    int last = 0;
    for (const Step& s : c.steps)
      last = s.side == 'L' ? door.Local(s.bytes) : s.side == 'C' ? door.Caller(s.bytes) : door.TimePasses();
    door.Run();
    // Only the last step's reply is compared. For the caller's Esc that is the wait that times
    // out: the colour change goes out only then, not when the Esc arrives.
    EXPECT_EQ(door.Reply(last), c.last_reply) << c.what;
    EXPECT_EQ(door.Captured(), c.captured) << c.what;
    EXPECT_FALSE(door.ctx.caller.CaptureOn) << c.what;
    EXPECT_EQ(door.LogLines().back(), std::string(79, '*')) << "closed with its footer: " << c.what;
  }
}

TEST(LineChat, TypistChangesSendOneColourEach) {
  LineDoor door;
  door.Caller("a");
  door.Caller("b");
  door.Local("c");
  door.Local("d");
  door.Run();
  // The greeting was sent in the operator's colour, so the caller's first character already needs
  // a change, while "b" from the same typist needs none.
  EXPECT_EQ(door.Reply(0), kUser + "a");
  EXPECT_EQ(door.Reply(1), "b");
  EXPECT_EQ(door.Reply(2), kSysop + "c");
  EXPECT_EQ(door.Reply(3), "d");
}

TEST(LineChat, EscWithOneCharacterPendingPutsTheRuleOnItsLine) {
  LineDoor door;
  door.Local("\r");
  // Both keys go in one step, so the echo and the closing land in one reply. Unlike the closing
  // after the greeting, this one has no CR LF before the rule.
  const int esc = door.Local("x\x1b");
  door.Run();
  EXPECT_EQ(door.Reply(esc),
            "x" + kWhite + kRule + "\r\n" + kGreen + "SysOp Chat Mode Exited At 21:07\r\n" + kWhite);
}

TEST(LineChat, EndingsCloseTheCaptureWithoutTheFarewell) {
  struct Case {
    const char* what;
    std::function<void(LineDoor&)> end;
    std::string reply;
    std::vector<bool> dtr;
  };
  // The dtr list holds the changes made to the line's DTR signal: dropped and raised again for
  // carrier loss and Alt-H, untouched on a termination signal.
  const std::vector<Case> cases = {
      {"carrier loss", [](LineDoor& d) { d.Then([&d] { d.port->carrier = false; }); }, "", {false, true}},
      {"termination signal", [](LineDoor& d) { d.Then([&d] { d.waiter.terminate = true; }); }, "", {}},
      {"Alt-H", [](LineDoor& d) { d.Alt(scan::kAltH); }, AnsiColor(12, 0) + "<Click>\r\n", {false, true}},
  };
  for (const auto& c : cases) {
    LineDoor door;
    door.Alt(scan::kAltL);
    door.Local("bye");
    c.end(door);
    // Step 3 is a sentinel. Steps leave the queue as they run, so exactly one left at the end
    // shows that the chat stopped at step 2.
    door.Then([] {});  // never reached: the chat has ended
    door.Run();
    EXPECT_EQ(door.Reply(2), c.reply) << c.what;
    EXPECT_EQ(door.port->dtr, c.dtr) << c.what;
    EXPECT_FALSE(door.ctx.caller.Online) << c.what;
    EXPECT_EQ(door.waiter.steps.size(), 1u) << c.what;
    EXPECT_EQ(door.Captured(), std::vector<std::string>{kGreeting + "bye"}) << c.what;
    const auto log = door.LogLines();
    ASSERT_GE(log.size(), 3u) << c.what;
    EXPECT_EQ(log[log.size() - 3], kFooterRule) << c.what;
    EXPECT_EQ(log.back(), std::string(79, '*')) << c.what;
    // The search starts behind the opening, which contains the same rule itself.
    EXPECT_EQ(door.port->sent.find(kRule, door.Start().size()), std::string::npos) << "no closing rule: " << c.what;
  }
}

TEST(LineChat, EscEndingCapturesTheUnfinishedLineBeforeTheFarewell) {
  LineDoor door;
  door.Alt(scan::kAltL);
  door.Local("see you\x1b");
  door.Run();
  EXPECT_EQ(door.Captured(), std::vector<std::string>{kGreeting + "see you"});
  const auto log = door.LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].rfind("ASCII Capture File Closed At ", 0), 0u);
  EXPECT_FALSE(door.ctx.caller.CaptureOn);
  // Esc ends only the chat, so the caller stays online, unlike in the endings above.
  EXPECT_TRUE(door.ctx.caller.Online);
  EXPECT_NE(door.port->sent.find("SysOp Chat Mode Exited At 21:07"), std::string::npos);
}

TEST(LineChat, CaptureOnAndOffWithoutTyping) {
  LineDoor door;
  // With the greeting's line ended before the capture opens, no unfinished text is pending and the
  // log holds nothing between its rules.
  door.Local("\r");
  door.Alt(scan::kAltL);
  const int off = door.Alt(scan::kAltL);
  door.Run();
  EXPECT_EQ(door.Reply(off), "");
  const auto log = door.LogLines();
  // Two creation lines, three header lines and three footer lines, with no text.
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[2], "System Operator Chatting With JOHN SMITH");
  EXPECT_EQ(log[4], kFooterRule);
  EXPECT_EQ(log[5], kFooterRule) << "the footer follows the header directly";
  EXPECT_EQ(log[6], "ASCII Capture File Closed At 21:07:00 On 14-Mar-1992");
  EXPECT_EQ(door.Row(25).substr(76, 3), "OFF");
}

TEST(LineChat, CaptureStateShowsOnTheStatusLine) {
  LineDoor door;
  door.Alt(scan::kAltL);
  // Checked inside a step because the recording is on only while the chat runs. The two blanks
  // after ON cover what a longer OFF would leave behind.
  door.Then([&door] { EXPECT_EQ(door.Row(25).substr(76, 4), "ON  "); });
  door.Run();
}

TEST(LineChat, OtherExtendedKeysDoNothing) {
  LineDoor door;
  const int f1 = door.Alt(scan::kF1);
  const int up = door.Alt(scan::kUp);
  // A zero byte is the prefix of an extended key, here with no scan code after it. The string is
  // built by count because the literal "\0" would convert to an empty one.
  const int lone = door.Local(std::string(1, '\0'));
  door.Run();
  EXPECT_EQ(door.Reply(f1) + door.Reply(up) + door.Reply(lone), "");
  EXPECT_FALSE(door.dir.Exists("CHAT.LOG"));
}

TEST(LineChat, ShellComesBackToTheUnfinishedLine) {
  LineDoor door;
  door.Local("abc");
  const int shell = door.Alt(scan::kAltJ);
  door.Run();
  // Both bracketed messages are 41 characters long, so after the bare CR the second covers the
  // first exactly. The greeting and "abc" are then sent again, so the caller sees the line as it
  // was.
  EXPECT_EQ(door.Reply(shell),
            kWhite + "\r\n[SysOp Has Shelled To DOS... Please Wait]\r[SysOp Has Returned, Thanks For Waiting!]\r\n" +
                kSysop + kGreeting + "abc");
  EXPECT_TRUE(door.ctx.caller.AnsiMode);
  EXPECT_EQ(door.Row(1).substr(0, 41), "[SysOp Has Returned, Thanks For Waiting!]");
  EXPECT_EQ(door.Row(2).substr(0, kGreeting.size() + 3), kGreeting + "abc");
  EXPECT_EQ(door.Row(25).substr(0, 7), "Alt-(H)");
}

TEST(LineChat, UploadAbandonedSendsNothing) {
  LineDoor door;
  const int upload = door.Alt(scan::kAltU);
  door.Run();
  // Not even a colour change may reach the caller when the operator gives up the upload.
  EXPECT_EQ(door.Reply(upload), "");
}

}  // namespace
}  // namespace parlance
