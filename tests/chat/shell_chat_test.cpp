// The operator's shell from both chats on fakes: what the caller is sent
// around it, CHAT.LOG's lines, the terminal lent and taken back, and the
// way back to the start-up directory.
#include <gtest/gtest.h>

#include "chat/line_chat.h"
#include "chat/split_chat.h"
#include "tests/chat/chat_door.h"

namespace parlance {
namespace {

using testing::AnsiColor;
using testing::ChatDoor;

// Checks leaving either chat for a shell and coming back, with a fake process runner in place of a
// real interpreter. A test queues keystrokes as steps and then starts the chat, which plays them;
// the number a queued step returned later picks out what the caller was sent in reply to it.
// ShellDoor hooks the fake's run callback to copy the state of port, terminal and screen at that
// moment, since later steps change it. Steps and settings must be in place before Split or Line is
// called.
const std::string kShelling = "Shelling... Type 'EXIT' To Return To Parlance!";

struct ShellDoor : ChatDoor {
  ShellDoor() {
    ctx.vars.StartDir = "/bbs/doors/";
    // What the door and the terminal look like while the shell runs.
    processes.on_run = [this] {
      sent_before_run = port->sent;
      flushes_before_run = port->flushes;
      // Suspends minus resumes is above 0 while the terminal is lent and back at 0 after a
      // balanced round trip.
      suspended_during_run = display.suspends - display.resumes;
      row1_during_run = Row(1);
    };
  }
  void Split() { SplitScreenChat(ctx); }
  void Line() {
    ctx.caller.SplitScreen = false;
    LineChat(ctx);
  }
  std::string sent_before_run;
  int flushes_before_run = 0;
  int suspended_during_run = 0;
  std::string row1_during_run;
};

TEST(Shell, SplitScreenCallerSeesTheFramedNotice) {
  ShellDoor door;
  const int shell = door.Alt(scan::kAltJ);
  door.Split();
  // The box is 44 columns wide from column 20 on rows 12 to 14: 42 bar characters between two
  // sides, matching the 40-character text with a space at either end.
  const std::string notice = AnsiColor(15, 4) + "\x1b[12;20f\xDB" + std::string(42, '\xDF') + "\xDB" +
                             "\x1b[13;20f\xDB " + AnsiColor(14, 4) + "SysOp Has Shelled To DOS, Please Wait..." +
                             AnsiColor(15, 4) + " \xDB" + "\x1b[14;20f\xDB" + std::string(42, '\xDC') + "\xDB" +
                             AnsiColor(15, 0);
  const std::string reply = door.Reply(shell);
  EXPECT_NE(reply.find(notice + AnsiColor(10, 0)), std::string::npos) << "then the operator's colour";
  // Guards the subtraction below: with fewer bytes sent than the notice holds, the unsigned start
  // position would wrap.
  ASSERT_GE(door.sent_before_run.size(), notice.size());
  EXPECT_EQ(door.sent_before_run.substr(door.sent_before_run.size() - notice.size()), notice)
      << "the notice is out before the shell starts";
  EXPECT_GT(door.flushes_before_run, 0);
}

TEST(Shell, LineChatCallerSeesTheOneLineNotice) {
  ShellDoor door;
  door.Plain();
  const int shell = door.Alt(scan::kAltJ);
  door.Line();
  const std::string reply = door.Reply(shell);
  // 2 is the opening CR LF, 41 the bracketed notice, 44 the CR, the return line and its CR LF.
  // Both texts are 41 long, so after a bare CR the second covers the first with nothing left over.
  EXPECT_EQ(reply.substr(0, 2 + 41 + 44),
            "\r\n[SysOp Has Shelled To DOS... Please Wait]\r[SysOp Has Returned, Thanks For Waiting!]\r\n")
      << "the return line stands over the notice, no colour codes";
}

TEST(Shell, TerminalIsLentToTheInterpreter) {
  ShellDoor door;
  // COMSPEC names a path that is not among the fake's executables, so the interpreter expected
  // below is SHELL's.
  door.processes.env = {{"COMSPEC", "C:\\COMMAND.COM"}, {"SHELL", "/bin/bash"}};
  door.processes.executables = {"/bin/bash"};
  door.display.suspend_fd = 7;
  door.display.lent_service_fd = 9;  // a viewer's relay, with its terminal type
  door.display.lent_type = "xterm-256color";
  door.Alt(scan::kAltJ);
  door.Split();
  ASSERT_EQ(door.processes.runs.size(), 1u);
  EXPECT_EQ(door.processes.runs[0].type, "xterm-256color");
  EXPECT_TRUE(door.processes.runs[0].served);
  EXPECT_EQ(door.display.served, 1) << "the relay is served while the shell runs";
  EXPECT_EQ(door.processes.runs[0].path, "/bin/bash");
  EXPECT_EQ(door.processes.runs[0].args, std::vector<std::string>{"/bin/bash"});
  EXPECT_EQ(door.processes.runs[0].terminal_fd, 7);
  EXPECT_GT(door.suspended_during_run, 0);
  EXPECT_EQ(door.display.suspends, door.display.resumes) << "the terminal is taken back";
  EXPECT_EQ(door.row1_during_run.substr(0, kShelling.size()), kShelling);
  EXPECT_NE(std::find(door.display.lines.begin(), door.display.lines.end(), kShelling), door.display.lines.end());
}

TEST(Shell, CaptureClosesAroundTheShell) {
  for (const bool split : {true, false}) {
    ShellDoor door;
    door.Alt(scan::kAltL);
    door.Local("hi");
    door.Alt(scan::kAltJ);
    split ? door.Split() : door.Line();
    const auto lines = door.LogLines();
    // The log is closed before the shell and reopened with a new session header, so the departure
    // line stands before the footer and the return line after the header. Whatever follows these
    // eight lines is not compared.
    const std::vector<std::string> expected_tail = {
        "\xFE SysOp Shelled To DOS \xFE",
        std::string(79, '-'),
        "ASCII Capture File Closed At 21:07:00 On 14-Mar-1992",
        std::string(79, '*'),
        "System Operator Chatting With JOHN SMITH",
        "Time: 21:07:00 - Date: 14-Mar-1992",
        std::string(79, '-'),
        "\xFE SysOp Returned From DOS \xFE",
    };
    auto at = std::find(lines.begin(), lines.end(), expected_tail[0]);
    ASSERT_NE(at, lines.end()) << split;
    // The range built from `at` needs this many lines left; a shorter log would take the iterator
    // past the end.
    ASSERT_GE(std::size_t(lines.end() - at), expected_tail.size()) << split;
    EXPECT_EQ(std::vector<std::string>(at, at + long(expected_tail.size())), expected_tail) << split;
    EXPECT_TRUE(door.processes.runs.size() == 1u);
  }
}

TEST(Shell, ComesBackToTheStartDirectory) {
  struct Case {
    std::string start_dir, entered;
  };
  // A trailing slash is dropped before the directory change, so /bbs/ is entered as /bbs, but the
  // root must stay / and not become empty.
  const std::vector<Case> cases = {{"/", "/"}, {"/bbs/", "/bbs"}, {"/bbs/doors/parlance/", "/bbs/doors/parlance"}};
  for (const auto& c : cases) {
    ShellDoor door;
    door.ctx.vars.StartDir = c.start_dir;
    door.Alt(scan::kAltJ);
    door.Split();
    EXPECT_EQ(door.processes.chdirs, std::vector<std::string>{c.entered}) << c.start_dir;
  }
}

TEST(Shell, RemovedStartDirectoryLetsTheChatGoOn) {
  ShellDoor door;
  door.ctx.cfg.SystemLogFile = "PARLANCE.LOG";
  // Has no trailing slash because it must match the path the chat tries to enter, not StartDir as
  // it was set.
  door.processes.missing_dirs = {"/bbs/doors"};
  door.Local("op");
  door.Alt(scan::kAltJ);
  door.Local("x");
  door.Split();
  EXPECT_EQ(door.Row(14).substr(0, 3), "opx");
  EXPECT_NE(door.dir.Read("PARLANCE.LOG").find("Could Not Return To /bbs/doors"), std::string::npos);
}

TEST(Shell, InterpreterThatCannotStartComesBackAtOnce) {
  ShellDoor door;
  // The fake records the failed attempt too, so a single run also shows that there was no second
  // try.
  door.processes.start_error = ENOENT;
  door.Local("op");
  door.Alt(scan::kAltJ);
  door.Local("x");
  door.Split();
  EXPECT_EQ(door.processes.runs.size(), 1u);
  EXPECT_EQ(door.Row(14).substr(0, 3), "opx");
  EXPECT_EQ(door.display.suspends, door.display.resumes);
}

}  // namespace
}  // namespace parlance
