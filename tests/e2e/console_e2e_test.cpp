// The operator's console from anywhere, end to end: a door run headless
// with its caller on a pty line, parlance-console attaching on pseudo-
// terminals to answer the page and chat, detach and re-attach, two viewers,
// list, the page command, refused and broken clients, cleanup on SIGTERM;
// read-only views, the BBS's node numbers, doors where PARLANCE_CONSOLE puts
// them, watch picking a door by its node.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "console_protocol/console_path.h"
#include "console_protocol/console_protocol.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/headless_page.h"

namespace e2e {
namespace {

constexpr std::string_view kDetach = "\x1c" "d";

// A client on the raw socket, for what parlance-console never sends.
struct RawClient {
  explicit RawClient(const std::string& path) : fd(parlance::ConnectConsole(path)) {}
  ~RawClient() {
    if (fd >= 0) close(fd);
  }
  void Send(std::string_view bytes) const { (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // True once the door has closed the connection (what it sent is skipped).
  bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) return false;
      char buf[4096];
      if (recv(fd, buf, sizeof buf, 0) <= 0) return true;
    }
  }
  int fd;
};

TEST(ConsoleE2e, AttachAnswersThePageAndChats) {
  HeadlessPage page;
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  auto viewer = page.Client({"attach"});
  ASSERT_TRUE(viewer->WaitForText(kPagingNotice)) << viewer->Dump();
  EXPECT_TRUE(viewer->WaitForText("Reason: Need help")) << viewer->Dump();

  viewer->Type("C");
  ASSERT_TRUE(page.caller.WaitForText("Hello John, This Is")) << page.caller.screen().Dump();
  page.caller.Type("are you there?\r");
  ASSERT_TRUE(viewer->WaitForText("are you there?")) << viewer->Dump();
  viewer->Type("Right here.");
  ASSERT_TRUE(page.caller.WaitForText("Right here.")) << page.caller.screen().Dump();

  // Detached, the door runs on; attached again, the screen is as it stands.
  viewer->Type(kDetach);
  ASSERT_EQ(viewer->WaitForExit(), 0) << viewer->Dump();
  EXPECT_TRUE(viewer->screen().Contains("[detached from")) << viewer->Dump();
  page.caller.Type("still here\r");
  auto again = page.Client({"attach", "0"});
  ASSERT_TRUE(again->WaitForText("still here")) << again->Dump();
  EXPECT_TRUE(again->screen().Contains("Right here.")) << again->Dump();

  again->Type("\x1b");  // Esc ends the chat; the run winds down
  ASSERT_TRUE(page.caller.WaitForText(kFarewell)) << page.caller.screen().Dump();
  ASSERT_EQ(again->WaitForExit(), 0) << again->Dump();
  EXPECT_TRUE(again->screen().Contains("has ended")) << again->Dump();
  EXPECT_EQ(page.door->WaitForExit(), 0) << page.door->Dump();
  EXPECT_FALSE(page.SocketThere());
}

TEST(ConsoleE2e, TwoViewersBothSeeAndTypeAndListCountsThem) {
  HeadlessPage page;
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  auto first = page.Client({"attach"});
  auto second = page.Client({"attach", page.Socket()});
  ASSERT_TRUE(first->WaitForText(kPagingNotice)) << first->Dump();
  ASSERT_TRUE(second->WaitForText(kPagingNotice)) << second->Dump();

  auto list = page.Client({"list"});
  ASSERT_EQ(list->WaitForExit(), 0) << list->Dump();
  const std::string listed = list->output();
  EXPECT_NE(listed.find("node 0  " + page.Socket() + "  John Smith  paging since "), std::string::npos) << listed;
  EXPECT_NE(listed.find(": Need help  (2 attached)\r\n"), std::string::npos) << listed;

  second->Type("C");
  ASSERT_TRUE(page.caller.WaitForText("Hello John, This Is")) << page.caller.screen().Dump();
  first->Type("from one ");
  ASSERT_TRUE(page.caller.WaitForText("from one")) << page.caller.screen().Dump();
  second->Type("from two");
  ASSERT_TRUE(first->WaitForText("from one from two")) << first->Dump();
  ASSERT_TRUE(second->WaitForText("from one from two")) << second->Dump();
  auto chatting = page.Client({"list"});
  ASSERT_EQ(chatting->WaitForExit(), 0);
  EXPECT_NE(chatting->output().find("John Smith  in chat  (2 attached)"), std::string::npos) << chatting->output();
}

TEST(ConsoleE2e, WatchRingsAtThePageAndAKeyAttaches) {
  HeadlessPage page({}, "", false);
  ASSERT_TRUE(page.at_prompt) << page.caller.screen().Dump();
  auto watch = page.Client({"watch"}, 160);  // room for the socket's long path
  ASSERT_TRUE(watch->WaitForText("John Smith  waiting for the reason  (nobody attached)")) << watch->Dump();
  EXPECT_EQ(watch->output().find('\a'), std::string::npos);

  page.Page("Need help");
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  ASSERT_TRUE(watch->WaitForText(": Need help  (nobody attached)")) << watch->Dump();
  const std::string& out = watch->output();
  EXPECT_NE(out.find("\x1b[7mnode 0  "), std::string::npos);  // the paging door stands out
  EXPECT_NE(out.find('\a'), std::string::npos);                // and the bell rang

  watch->Type(" ");
  ASSERT_TRUE(watch->WaitForText(kPagingNotice)) << watch->Dump();
  watch->Type("C");
  ASSERT_TRUE(page.caller.WaitForText("Hello John, This Is")) << page.caller.screen().Dump();
  watch->Type(kDetach);
  ASSERT_TRUE(watch->WaitForText("in chat  (nobody attached)")) << watch->Dump();
  watch->Type("q");
  EXPECT_EQ(watch->WaitForExit(), 0) << watch->Dump();
  ASSERT_TRUE(watch->final_modes());
  EXPECT_TRUE(watch->final_modes()->c_lflag & ICANON);
}

TEST(ConsoleE2e, PageCommandGetsTheEnvironmentAndNoShell) {
  TempDir scripts;
  const std::string out = scripts.PathOf("notify.out");
  scripts.Write("notify.sh", "#!/bin/sh\nprintf '%s\\n' \"$PARLANCE_NODE\" \"$PARLANCE_USER\" \"$PARLANCE_REASON\" "
                             "\"$PARLANCE_CONSOLE\" \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" " + out + "\n");
  chmod(scripts.PathOf("notify.sh").c_str(), 0755);
  HeadlessPage page({{"PARLANCE_PAGE_COMMAND", scripts.PathOf("notify.sh") + " 'a page'"}}, "$(touch x) `touch y`");
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  ASSERT_TRUE(page.pump.Until([&] { return scripts.Exists("notify.out"); }, kTimeout, std::chrono::milliseconds(20)));
  EXPECT_EQ(CrlfLines(*scripts.Read("notify.out")).size(), 1u);  // LF lines: one "line"
  EXPECT_EQ(*scripts.Read("notify.out"),
            "0\nJohn Smith\n$(touch x) `touch y`\n" + page.Socket() + "\na page\n");
  EXPECT_FALSE(page.dir.Exists("x"));
  EXPECT_FALSE(page.dir.Exists("y"));
}

// The BBS's node (here PARLANCE_NODE) names the socket, is what list shows
// and attach finds, and is what the page command is told.
TEST(ConsoleE2e, TheBbssNodeNumberIsTheConsolesNode) {
  TempDir scripts;
  const std::string out = scripts.PathOf("node.out");
  scripts.Write("notify.sh", "#!/bin/sh\nprintf '%s' \"$PARLANCE_NODE\" > \"$0.tmp\" && mv \"$0.tmp\" " + out + "\n");
  chmod(scripts.PathOf("notify.sh").c_str(), 0755);
  HeadlessPage page({{"PARLANCE_NODE", "7"}, {"PARLANCE_PAGE_COMMAND", scripts.PathOf("notify.sh")}});
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  EXPECT_EQ(page.Socket(), page.dir.PathOf("run/parlance/node7.sock"));
  ASSERT_TRUE(page.pump.Until([&] { return scripts.Exists("node.out"); }, kTimeout, std::chrono::milliseconds(20)));
  EXPECT_EQ(*scripts.Read("node.out"), "7");
  auto list = page.Client({"list"});
  ASSERT_EQ(list->WaitForExit(), 0) << list->Dump();
  EXPECT_NE(list->output().find("node 7  " + page.Socket() + "  John Smith  paging since "), std::string::npos)
      << list->output();
  auto viewer = page.Client({"attach", "7"});
  ASSERT_TRUE(viewer->WaitForText(kPagingNotice)) << viewer->Dump();
  auto none = page.Client({"attach", "0"});
  ASSERT_EQ(none->WaitForExit(), 1) << none->Dump();
  EXPECT_NE(none->output().find("no door is running on node 0"), std::string::npos) << none->output();
}

// A view shows the page as attach does, but what is typed there goes
// nowhere and only the detach keys leave it.
TEST(ConsoleE2e, AViewIsReadOnly) {
  HeadlessPage page;
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  auto view = page.Client({"view"});
  ASSERT_TRUE(view->WaitForText(kPagingNotice)) << view->Dump();
  EXPECT_TRUE(view->WaitForText("Reason: Need help")) << view->Dump();
  view->Type("Cq\x1b");
  auto list = page.Client({"list"});
  ASSERT_EQ(list->WaitForExit(), 0) << list->Dump();
  EXPECT_NE(list->output().find(": Need help  (1 attached)"), std::string::npos) << list->output();
  view->Type(kDetach);
  ASSERT_EQ(view->WaitForExit(), 0) << view->Dump();
  EXPECT_TRUE(view->screen().Contains("[detached from")) << view->Dump();
  // Had the view's C gone through, the chat would have started; the
  // operator's A, typed after it, refuses the page instead.
  auto op = page.Client({"attach"});
  ASSERT_TRUE(op->WaitForText(kPagingNotice)) << op->Dump();
  op->Type("A");
  ASSERT_TRUE(page.caller.WaitForText("The SysOp Can't Chat Right Now")) << page.caller.screen().Dump();
  EXPECT_FALSE(page.caller.screen().Contains("Hello John")) << page.caller.screen().Dump();
}

// A tune of long waits: a view, an attach and a status query in the middle
// of one are answered at once, not when it ends.
TEST(ConsoleE2e, ClientsAreAnsweredWhileTheTunePlays) {
  HeadlessPage page({}, "Need help", false);
  ASSERT_TRUE(page.at_prompt) << page.caller.screen().Dump();
  std::string tune;
  for (int i = 0; i < 6; ++i) tune += "WAIT 1000\r\n";  // ten seconds each
  page.dir.Write("page.ra", tune);
  page.Page("Need help");
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  constexpr Duration kAtOnce{2000};
  for (const char* client : {"view", "attach", "list"}) {
    SCOPED_TRACE(client);
    const auto asked = std::chrono::steady_clock::now();
    auto c = page.Client({client});
    if (std::string_view(client) == "list") {
      ASSERT_TRUE(c->WaitForExit(kAtOnce).has_value()) << c->Dump();
      EXPECT_NE(c->output().find(": Need help"), std::string::npos) << c->output();
    } else {
      ASSERT_TRUE(c->WaitForText(kPagingNotice, kAtOnce)) << c->Dump();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - asked, kAtOnce);
  }
}

// Two doors, one in the default folder and one at the socket
// PARLANCE_CONSOLE names elsewhere: list shows both, a socket named on the
// command line alone, and watch picks each by its node's number (3 and
// 34, so that a number may be the start of another).
TEST(ConsoleE2e, DoorsWhereTheConsoleSettingPutsThemAndWatchPicksByNode) {
  TempDir other;
  mkdir(other.PathOf("elsewhere").c_str(), 0700);
  const std::string elsewhere = other.PathOf("elsewhere/door4.sock");
  HeadlessPage three({{"PARLANCE_NODE", "3"}}, "three");
  HeadlessPage four({{"PARLANCE_NODE", "34"}, {"PARLANCE_CONSOLE", elsewhere}}, "four");
  ASSERT_TRUE(three.paging && four.paging);
  const auto client = [&](std::vector<std::string> args) {
    ProcessOptions o = ClientOptions(three.dir, std::move(args));
    o.env.emplace_back("PARLANCE_CONSOLE", elsewhere);
    o.cols = 160;  // room for the sockets' long paths
    return std::make_unique<PtyProcess>(three.pump, o);
  };
  auto list = client({"list"});
  ASSERT_EQ(list->WaitForExit(), 0) << list->Dump();
  EXPECT_NE(list->output().find("node 3  " + three.Socket() + "  John Smith  paging"), std::string::npos)
      << list->output();
  EXPECT_NE(list->output().find("node 34  " + elsewhere + "  John Smith  paging"), std::string::npos)
      << list->output();
  auto one = client({"list", elsewhere});
  ASSERT_EQ(one->WaitForExit(), 0) << one->Dump();
  EXPECT_EQ(one->output().find(three.Socket()), std::string::npos) << one->output();
  EXPECT_NE(one->output().find("node 34  " + elsewhere), std::string::npos) << one->output();

  auto watch = client({"watch"});
  ASSERT_TRUE(watch->WaitForText("node 34  " + elsewhere)) << watch->Dump();
  ASSERT_TRUE(watch->WaitForText("node 3  " + three.Socket())) << watch->Dump();
  watch->Type("34");  // 3 alone might be the start of 34: it waits for the next digit
  ASSERT_TRUE(watch->WaitForText("Reason: four")) << watch->Dump();
  watch->Type(kDetach);
  ASSERT_TRUE(watch->WaitForText("node 3  " + three.Socket())) << watch->Dump();
  watch->Type("v3");
  ASSERT_TRUE(watch->WaitForText("view node 3")) << watch->Dump();
  watch->Type("\r");  // Enter: node 3 it is
  ASSERT_TRUE(watch->WaitForText("Reason: three")) << watch->Dump();
  watch->Type("C");  // read-only: the page goes on
  watch->Type(kDetach);
  ASSERT_TRUE(watch->WaitForText("node 3  " + three.Socket() + "  John Smith  paging")) << watch->Dump();
  watch->Type("9");
  ASSERT_TRUE(watch->WaitForText("No door on node 9.")) << watch->Dump();
  watch->Type("q");
  EXPECT_EQ(watch->WaitForExit(), 0) << watch->Dump();
}

// A folder that cannot be read is said, with a failing status, rather than
// taken for "no door"; so is a named socket nobody answers on.
TEST(ConsoleE2e, AFolderThatCannotBeReadIsReported) {
  Pump pump;
  TempDir dir;
  dir.Write("run/parlance", "not a folder");
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"list"}, "cannot read " + dir.PathOf("run/parlance") + ": Not a directory"},
      {{"attach", "3"}, "cannot read " + dir.PathOf("run/parlance") + ": Not a directory"},
      {{"list", dir.PathOf("nobody.sock")}, "no door answers at " + dir.PathOf("nobody.sock")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    PtyProcess client(pump, ClientOptions(dir, c.args));
    ASSERT_EQ(client.WaitForExit(), 1) << client.Dump();
    EXPECT_NE(client.output().find(c.says), std::string::npos) << client.output();
    EXPECT_EQ(client.output().find("No door is running"), std::string::npos) << client.output();
  }
}

TEST(ConsoleE2e, APageCommandThatCannotStartIsANote) {
  HeadlessPage page(std::vector<EnvChange>{{"PARLANCE_PAGE_COMMAND", "/nonexistent/notify"}});
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  auto viewer = page.Client({"attach"});
  ASSERT_TRUE(viewer->WaitForText("\u25A0 The page command could not be started: /nonexistent/notify"))
      << viewer->Dump();
}

TEST(ConsoleE2e, AConsoleThatCannotBeMadeIsSaidOnStandardError) {
  HeadlessPage page({{"PARLANCE_CONSOLE", "/nonexistent-parlance/node0.sock"}}, "Need help", false);
  ASSERT_TRUE(page.at_prompt) << page.caller.screen().Dump();
  EXPECT_TRUE(page.pump.Until([&] {
    return page.dir.Read("door.err").value_or("").find(
               "No operator's console socket at /nonexistent-parlance/node0.sock") != std::string::npos;
  })) << page.dir.Read("door.err").value_or("");
  EXPECT_FALSE(page.caller.screen().Contains("operator's console")) << page.caller.screen().Dump();
}

TEST(ConsoleE2e, BrokenClientsAreDroppedAndTheDoorServesOn) {
  HeadlessPage page;
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  {
    RawClient garbage(page.Socket());
    garbage.Send("\xff\x02garbage");
    EXPECT_TRUE(garbage.WaitForClose());
  }
  {
    RawClient half(page.Socket());
    half.Send(parlance::EncodeClientMessage(parlance::ClientMessageType::kAttach, "1") + "K\x09" "abc");
  }  // gone in mid-message
  RawClient never_reads(page.Socket());
  never_reads.Send(parlance::EncodeClientMessage(parlance::ClientMessageType::kAttach, "1"));

  auto viewer = page.Client({"attach"});
  ASSERT_TRUE(viewer->WaitForText(kPagingNotice)) << viewer->Dump();
  viewer->Type("C");
  ASSERT_TRUE(page.caller.WaitForText("Hello John, This Is")) << page.caller.screen().Dump();
  // The chat goes on at speed beside a viewer that reads nothing.
  for (int i = 0; i < 40; ++i) page.caller.Type("line " + std::to_string(i) + " " + std::string(60, 'x') + "\r");
  ASSERT_TRUE(viewer->WaitForText("line 39")) << viewer->Dump();
}

TEST(ConsoleE2e, AnotherUserIsRefusedBeforeAnyByte) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  HeadlessPage page;
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  // The folder is 0700: the stranger is let through it only for this test,
  // so that the door's own check is what refuses.
  chmod(page.dir.PathOf("run/parlance").c_str(), 0711);
  chmod(page.dir.path().c_str(), 0711);
  chmod(page.dir.PathOf("run").c_str(), 0711);
  chmod(page.Socket().c_str(), 0666);
  ProcessOptions o = ClientOptions(page.dir, {"--reuid=65534", "--regid=65534", "--clear-groups", PARLANCE_CONSOLE_BINARY,
                                              "attach", page.Socket()});
  o.program = "/usr/bin/setpriv";
  PtyProcess stranger(page.pump, o);
  ASSERT_EQ(stranger.WaitForExit(), 1) << stranger.Dump();
  EXPECT_NE(stranger.output().find("refused this connection"), std::string::npos) << stranger.Dump();
  EXPECT_EQ(stranger.output().find("Paged"), std::string::npos);
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A headless door in chat with the operator on a viewer, who presses Alt-J.
struct ShellOnViewer {
  explicit ShellOnViewer(const std::string& shell)
      : page({{"SHELL", shell}, {"PS1", "ps> "}, {"HOME", "/nonexistent"}, {"ENV", std::nullopt},
              {"BASH_ENV", std::nullopt}}) {
    if (!page.paging) return;
    viewer = page.Client({"attach"});
    if (!viewer->WaitForText(kPagingNotice)) return;
    viewer->Type("C");
    if (!page.caller.WaitForText("Hello John, This Is")) return;
    viewer->Type("\x1bj");
    shelled = viewer->WaitForText("Shelling... Type 'EXIT' To Return To Parlance!") && viewer->WaitForText("ps>");
  }
  // The chat is drawn again on the viewer, and the operator types into it.
  bool ChatBack() {
    return viewer->WaitForText("Alt-(H)angUp") && page.pump.Until([&] { return !viewer->screen().Contains("ps>"); });
  }
  HeadlessPage page;
  std::unique_ptr<PtyProcess> viewer;
  bool shelled = false;
};

TEST(ConsoleE2e, AltJOnAViewerRunsTheShellThereAndTheChatComesBack) {
  ShellOnViewer s("/bin/sh");
  ASSERT_TRUE(s.shelled) << (s.viewer ? s.viewer->Dump() : s.page.caller.screen().Dump());
  EXPECT_TRUE(s.page.caller.WaitForText("[SysOp Has Shelled To DOS... Please Wait]")) << s.page.caller.screen().Dump();
  s.viewer->Type("echo \"$TERM\"; tty; pwd; cd /; exit\r");
  const std::string pwd = "\r\n" + RealPath(s.page.dir.path()) + "\r\n";
  ASSERT_TRUE(s.page.pump.Until([&] { return s.viewer->output().find(pwd) != std::string::npos; })) << s.viewer->Dump();
  EXPECT_NE(s.viewer->output().find("\r\nxterm-256color\r\n/dev/pts/"), std::string::npos)
      << "the viewer's terminal type, on a terminal of its own" << s.viewer->Dump();

  ASSERT_TRUE(s.ChatBack()) << s.viewer->Dump();
  EXPECT_TRUE(s.page.caller.WaitForText("[SysOp Has Returned, Thanks For Waiting!]")) << s.page.caller.screen().Dump();
  const pid_t door_pid = std::stoi(s.page.dir.Read("door.pid").value_or("0"));
  char cwd[PATH_MAX] = {};
  ASSERT_GT(readlink(("/proc/" + std::to_string(door_pid) + "/cwd").c_str(), cwd, sizeof cwd - 1), 0);
  EXPECT_EQ(std::string(cwd), RealPath(s.page.dir.path()));
  s.viewer->Type("back again");
  EXPECT_TRUE(s.page.caller.WaitForText("back again")) << s.page.caller.screen().Dump();
  s.viewer->Type("\x1b");
  ASSERT_TRUE(s.page.caller.WaitForText(kFarewell)) << s.page.caller.screen().Dump();
  EXPECT_EQ(s.page.door->WaitForExit(), 0) << s.page.door->Dump();
}

TEST(ConsoleE2e, ABashOnAViewerHasJobControl) {
  TempDir scripts;  // bash without the system's start-up files, so PS1 stands
  scripts.Write("bash", "#!/bin/sh\nexec /bin/bash --norc --noprofile -i\n");
  chmod(scripts.PathOf("bash").c_str(), 0755);
  ShellOnViewer s(scripts.PathOf("bash"));
  ASSERT_TRUE(s.shelled) << (s.viewer ? s.viewer->Dump() : s.page.caller.screen().Dump());
  // "started" shows the job is in the foreground, past bash's own set-up.
  s.viewer->Type("/bin/sh -c 'echo st\"\"arted; exec sleep 30'\r");
  ASSERT_TRUE(s.page.pump.Until([&] { return s.viewer->output().find("started\r\n") != std::string::npos; }));
  // Ctrl-C reaches the foreground job only on a controlling terminal.
  s.viewer->Type("\x03");
  ASSERT_TRUE(s.page.pump.Until([&] { return Count(s.viewer->output(), "ps> ") >= 2; })) << s.viewer->Dump();
  EXPECT_EQ(s.viewer->output().find("no job control"), std::string::npos) << s.viewer->Dump();
  s.viewer->Type("exit\r");
  EXPECT_TRUE(s.ChatBack()) << s.viewer->Dump();
}

TEST(ConsoleE2e, AViewerWhoDetachesInTheShellEndsItAndTheChatGoesOn) {
  ShellOnViewer s("/bin/sh");
  ASSERT_TRUE(s.shelled) << (s.viewer ? s.viewer->Dump() : s.page.caller.screen().Dump());
  s.viewer->Type("echo shell-out\"\"put\r");
  ASSERT_TRUE(s.viewer->WaitForText("shell-output")) << s.viewer->Dump();
  s.viewer->Type(kDetach);
  ASSERT_EQ(s.viewer->WaitForExit(), 0) << s.viewer->Dump();
  // The viewer's screen is its own again, the line that says why on it alone.
  EXPECT_TRUE(s.viewer->screen().Contains("[detached from")) << s.viewer->Dump();
  EXPECT_FALSE(s.viewer->screen().Contains("shell-output")) << s.viewer->Dump();
  EXPECT_FALSE(s.viewer->screen().Contains("ps>")) << s.viewer->Dump();
  EXPECT_TRUE(s.page.caller.WaitForText("[SysOp Has Returned, Thanks For Waiting!]")) << s.page.caller.screen().Dump();
  auto again = s.page.Client({"attach"});
  ASSERT_TRUE(again->WaitForText("Alt-(H)angUp")) << again->Dump();
  again->Type("here again");
  EXPECT_TRUE(s.page.caller.WaitForText("here again")) << s.page.caller.screen().Dump();
}

// The strings a door once sent in the screen for the shell's start and end,
// printed by a program in the shell, are picture and nothing else: the
// client still knows the shell has its terminal, and leaves it clean.
TEST(ConsoleE2e, WhatTheShellPrintsChangesNothingButThePicture) {
  ShellOnViewer s("/bin/sh");
  ASSERT_TRUE(s.shelled) << (s.viewer ? s.viewer->Dump() : s.page.caller.screen().Dump());
  s.viewer->Type(
      "printf '\\033[0m\\033[0 q\\033[?25h\\033[?1049l\\033[?1049h\\033[0m\\033[H\\033[2J'; echo shell-out\"\"put\r");
  ASSERT_TRUE(s.viewer->WaitForText("shell-output")) << s.viewer->Dump();
  ASSERT_TRUE(s.page.pump.Until([&] { return Count(s.viewer->output(), "ps> ") >= 2; })) << s.viewer->Dump();
  s.viewer->Type(kDetach);
  ASSERT_EQ(s.viewer->WaitForExit(), 0) << s.viewer->Dump();
  EXPECT_TRUE(s.viewer->screen().Contains("[detached from")) << s.viewer->Dump();
  // Nothing of the shell's is left: not the line typed before the printf.
  EXPECT_FALSE(s.viewer->screen().Contains("printf")) << s.viewer->Dump();
  EXPECT_FALSE(s.viewer->screen().Contains("ps>")) << s.viewer->Dump();
}

// Under watch the terminal stays raw: the line an attach ends with brings
// the cursor back to the margin itself.
TEST(ConsoleE2e, WatchSaysTheDoorEndedOnALineOfItsOwn) {
  HeadlessPage page;
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  auto watch = page.Client({"watch"}, 160);
  ASSERT_TRUE(watch->WaitForText(": Need help  (nobody attached)")) << watch->Dump();
  watch->Type(" ");
  ASSERT_TRUE(watch->WaitForText(kPagingNotice)) << watch->Dump();
  watch->Type("C");
  ASSERT_TRUE(page.caller.WaitForText("Hello John, This Is")) << page.caller.screen().Dump();
  watch->Type("\x1b");
  ASSERT_TRUE(page.caller.WaitForText(kFarewell)) << page.caller.screen().Dump();
  EXPECT_EQ(page.door->WaitForExit(), 0) << page.door->Dump();
  ASSERT_TRUE(watch->WaitForText("No door is running.")) << watch->Dump();
  EXPECT_NE(watch->output().find(" has ended]\r\n"), std::string::npos) << watch->Dump();
  watch->Type("q");
  EXPECT_EQ(watch->WaitForExit(), 0) << watch->Dump();
}

// Not a door of ours: one socket that answers every hello with `answer`
// and closes, served on a thread of its own until the test ends.
struct AnsweringDoor {
  AnsweringDoor(const std::string& path, std::string reply)
      : listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)), answer(std::move(reply)) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 4) != 0 ||
        pipe2(stop, O_CLOEXEC) != 0)
      return;
    server = std::thread([this] {
      for (;;) {
        pollfd p[2] = {{listener, POLLIN, 0}, {stop[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 || p[1].revents) return;
        const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        pollfd h{c, POLLIN, 0};
        char hello[64];
        if (poll(&h, 1, 5000) == 1 && recv(c, hello, sizeof hello, 0) > 0)
          (void)!send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(c);
      }
    });
  }
  ~AnsweringDoor() {
    if (server.joinable()) {
      (void)!write(stop[1], "x", 1);
      server.join();
    }
    close(listener);
    for (int fd : stop) close(fd);
  }
  int listener;
  std::string answer;
  int stop[2] = {-1, -1};
  std::thread server;
};

// A door that speaks another version, or sends what no door sends: said on
// standard error, with a failing status, by attach, view and list alike.
TEST(ConsoleE2e, ADoorOfAnotherVersionOrABrokenMessageIsSaidOnStandardError) {
  const struct {
    std::string answer, attach_says, list_says;
  } cases[] = {
      {parlance::EncodeDoorMessage(parlance::DoorMessageType::kVersion, "2"),
       "speaks console protocol version 2, this program version 1",
       "speaks console protocol version 2, this program version 1"},
      {parlance::EncodeDoorMessage(parlance::DoorMessageType::kScreen, "pic") + std::string("D\xff\xff", 3),
       "sent a message this program cannot read", "its answer is not a door's"},
  };
  for (const auto& c : cases) {
    Pump pump;
    TempDir dir;
    AnsweringDoor door(dir.PathOf("other.sock"), c.answer);
    ASSERT_TRUE(door.server.joinable());
    for (const char* command : {"attach", "view", "list"}) {
      SCOPED_TRACE(std::string(command) + ": " + c.attach_says);
      ProcessOptions o = ClientOptions(dir, {"-c", "\"$0\" \"$1\" \"$2\" 2>\"$3\"; echo status $?",
                                             PARLANCE_CONSOLE_BINARY, command, dir.PathOf("other.sock"),
                                             dir.PathOf("err")});
      o.program = "/bin/sh";
      PtyProcess client(pump, o);
      ASSERT_EQ(client.WaitForExit(), 0) << client.Dump();
      EXPECT_NE(client.output().find("status 1"), std::string::npos) << client.Dump();
      const std::string err = dir.Read("err").value_or("");
      const std::string& says = std::string_view(command) == "list" ? c.list_says : c.attach_says;
      EXPECT_NE(err.find(says), std::string::npos) << err;
      EXPECT_EQ(client.output().find(says), std::string::npos) << client.Dump();
    }
  }
}

// `yes | parlance-console attach`: the caller's echo keeps its pace, and
// termination is acted on at once, while keys pour in without pause.
TEST(ConsoleE2e, AViewerTypingWithoutPauseStallsNeitherCallerNorTermination) {
  HeadlessPage page;
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  auto viewer = page.Client({"attach"});
  ASSERT_TRUE(viewer->WaitForText(kPagingNotice)) << viewer->Dump();
  viewer->Type("C");
  ASSERT_TRUE(page.caller.WaitForText("Hello John, This Is")) << page.caller.screen().Dump();
  ProcessOptions o = ClientOptions(page.dir, {"-c", "yes | exec \"$0\" attach \"$1\"", PARLANCE_CONSOLE_BINARY,
                                              page.Socket()});
  o.program = "/bin/sh";
  PtyProcess flood(page.pump, o);
  ASSERT_TRUE(viewer->WaitForText("yyyyyyyyyyyyyyyy")) << viewer->Dump();
  // Each key's echo comes between the operator's: one letter the flood has not.
  for (const char* key : {"Q", "X", "Z"}) {
    const auto typed = std::chrono::steady_clock::now();
    page.caller.Type(key);
    ASSERT_TRUE(page.caller.WaitForBytes(key)) << page.caller.screen().Dump();
    EXPECT_LT(std::chrono::steady_clock::now() - typed, std::chrono::seconds(1)) << key;
  }
  const pid_t door_pid = std::stoi(page.dir.Read("door.pid").value_or("0"));
  ASSERT_GT(door_pid, 0);
  const auto sent = std::chrono::steady_clock::now();
  kill(door_pid, SIGTERM);
  ASSERT_TRUE(page.door->WaitForExit(std::chrono::seconds(3)).has_value()) << page.door->Dump();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500));
  EXPECT_FALSE(page.SocketThere());
}

TEST(ConsoleE2e, SigtermRemovesTheSocketAndEndsTheViewers) {
  HeadlessPage page;
  ASSERT_TRUE(page.paging) << page.caller.screen().Dump();
  auto viewer = page.Client({"attach"});
  ASSERT_TRUE(viewer->WaitForText(kPagingNotice)) << viewer->Dump();
  ASSERT_TRUE(page.SocketThere());
  // The door itself, not the setsid that waits for it.
  const pid_t door_pid = std::stoi(page.dir.Read("door.pid").value_or("0"));
  ASSERT_GT(door_pid, 0);
  kill(door_pid, SIGTERM);
  ASSERT_TRUE(page.door->WaitForExit().has_value()) << page.door->Dump();
  EXPECT_FALSE(page.SocketThere());
  ASSERT_EQ(viewer->WaitForExit(), 0) << viewer->Dump();
  EXPECT_TRUE(viewer->screen().Contains("has ended")) << viewer->Dump();
  // The viewer's terminal is as it was: cooked, echoing.
  ASSERT_TRUE(viewer->final_modes());
  EXPECT_TRUE(viewer->final_modes()->c_lflag & ECHO);
  EXPECT_TRUE(viewer->final_modes()->c_lflag & ICANON);
}

}  // namespace
}  // namespace e2e
