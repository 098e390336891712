// The door under the BBSes it is tried with, started their way: ENiGMA½'s
// native door module with io stdio and io socket (no shell around the door,
// a bare environment, a drop file whose handle hands nothing over), and
// WWIV's chains (lower-case drop files in a temp folder, DOOR32.SYS saying
// "local" for a telnet caller whose socket the door inherits, the door
// started in the BBS's own folder). Each visit is paged and answered from
// parlance-console, as a sysop would.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console_protocol/console_path.h"
#include "tests/e2e/bbs_host.h"
#include "tests/e2e/headless_page.h"

namespace e2e {
namespace {

// The door's own folder (--dir): paging hours now, a quiet page that
// outlasts the test's steps; and the sysop's runtime folder.
void PrepareDoorsFolder(const TempDir& home) {
  WriteConfigWithinHours(home);
  std::string tune;
  for (int i = 0; i < 150; ++i) tune += "WAIT 20\r\n";
  home.Write("page.ra", tune);
  mkdir(home.PathOf("run").c_str(), 0700);
}

// The sysop's own login: XDG_RUNTIME_DIR set (to a folder of the test's),
// the fallback folder where a door with a bare environment puts its socket
// left where it is on the machine.
ProcessOptions SysopClient(const TempDir& home, std::vector<std::string> args) {
  ProcessOptions o = ClientOptions(home, std::move(args));
  o.env.emplace_back("PARLANCE_TMPDIR", std::nullopt);
  return o;
}

// The socket `list` shows for the door of this caller, empty when none.
std::string ListedSocket(Pump& pump, const TempDir& home, const std::string& node, const std::string& user) {
  PtyProcess list(pump, [&] {
    ProcessOptions o = SysopClient(home, {"list"});
    o.cols = 200;
    return o;
  }());
  if (list.WaitForExit() != 0) return {};
  for (const std::string& line : CrlfLines(list.output())) {
    const std::string head = "node " + node + "  ";
    const std::size_t end = line.find("  " + user + "  ");
    if (line.starts_with(head) && end != std::string::npos) return line.substr(head.size(), end - head.size());
  }
  return {};
}

// The sysop answers the page from `attach` and the two chat; the caller's
// screen is wherever the BBS shows it.
template <typename Caller>
void AnswerAndChat(Pump& pump, const TempDir& home, const std::string& socket, Caller& caller) {
  PtyProcess viewer(pump, SysopClient(home, {"attach", socket}));
  ASSERT_TRUE(viewer.WaitForText(kPagingNotice)) << viewer.Dump();
  viewer.Type("C");
  ASSERT_TRUE(caller.WaitForText("Remote User: John Smith")) << caller.screen().Dump();
  caller.Type("are you there?\r");
  ASSERT_TRUE(viewer.WaitForText("are you there?")) << viewer.Dump();
  viewer.Type("Right here.");
  ASSERT_TRUE(caller.WaitForText("Right here.")) << caller.screen().Dump();
}

struct EnigmaCase {
  const char* what;
  EnigmaDoorHost::Io io;
  int node;
  std::vector<std::string> args;
};

TEST(UnderEnigma, AVisitThroughEachIo) {
  const std::vector<EnigmaCase> cases = {
      {"io stdio", EnigmaDoorHost::Io::kStdio, 61, {"-D", "{dropFilePath}", "/3", "--line=stdio"}},
      // No shell around it: the port is an argument.
      {"io socket", EnigmaDoorHost::Io::kSocket, 62, {"/D{dropFilePath}", "/3", "--line=connect:127.0.0.1:{srvPort}"}},
  };
  for (const EnigmaCase& c : cases) {
    SCOPED_TRACE(c.what);
    Pump pump;
    TempDir bbs, home;  // the BBS's folder, where the door starts; the door's own
    PrepareDoorsFolder(home);
    EnigmaDoorHost::Config config;
    config.io = c.io;
    config.node = c.node;
    config.args = c.args;
    config.args.push_back("--dir=" + home.path());
    config.env = {{"PARLANCE_SOUND", "none"}};
    config.cwd = bbs.path();
    EnigmaDoorHost host(pump, bbs, config);

    ASSERT_TRUE(host.WaitForText(kReasonPrompt)) << host.screen().Dump() << host.door().Dump();
    host.Type("Need help\r");
    ASSERT_TRUE(host.WaitForText("Paging The System Operator")) << host.screen().Dump();
    // The door had no XDG_RUNTIME_DIR; the sysop's list finds it anyway.
    const std::string socket = ListedSocket(pump, home, std::to_string(c.node), "John Smith");
    ASSERT_FALSE(socket.empty());
    EXPECT_TRUE(socket.starts_with(parlance::ConsoleDirectory(nullptr, getuid()) + "/node" + std::to_string(c.node)))
        << socket;
    ASSERT_NO_FATAL_FAILURE(AnswerAndChat(pump, home, socket, host));
    // The reason field's shading went out as CP437 and reached the caller
    // as UTF-8, the BBS's conversion.
    EXPECT_NE(host.received().find("\u2591\u2591\u2591"), std::string::npos);

    // The caller drops: SIGHUP, and the door ends at once, its node freed.
    host.HangUp();
    ASSERT_TRUE(host.door().WaitForExit(std::chrono::seconds(2)).has_value()) << host.door().Dump();
    struct stat st{};
    EXPECT_NE(lstat(socket.c_str(), &st), 0) << socket;
    const auto log = home.Read("PARLANCE.LOG");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("SysOp Chatted With User"), std::string::npos) << *log;
    EXPECT_FALSE(bbs.Exists("PARLANCE.CFG")) << "the door ran in --dir's folder";
  }
}

// ENiGMA's socket io with no line named: the door cannot know where the
// caller is, says so and ends instead of leaving the caller a dead screen.
TEST(UnderEnigma, NoLineNamedForHandleMinusOneEndsAtOnce) {
  Pump pump;
  TempDir bbs, home;
  WriteConfigWithinHours(home);
  EnigmaDoorHost::Config config;
  config.io = EnigmaDoorHost::Io::kSocket;
  config.args = {"/D{dropFilePath}", "/3", "--dir=" + home.path()};
  config.env = {{"PARLANCE_SOUND", "none"}};
  config.cwd = bbs.path();
  EnigmaDoorHost host(pump, bbs, config);
  EXPECT_EQ(host.door().WaitForExit(), 1) << host.door().Dump();
  EXPECT_TRUE(host.door().screen().Contains("DOOR32.SYS names handle -1, which hands no line over")) << host.door().Dump();
  EXPECT_FALSE(host.connected());
}

// WWIV's way: the chain's command line runs through /bin/sh in the BBS's
// folder; the drop files are lower-case in its temp folder; DOOR32.SYS says
// comm type 0 for a telnet caller whose socket the door inherits (%H).
TEST(UnderWwiv, AChainWithTheCallersSocketHandedOver) {
  struct Case {
    const char* what;
    std::string drop;  // the file in the temp folder and its options
    std::vector<std::string> options;
    std::string node;
  };
  const std::vector<Case> cases = {
      {"door32.sys saying local", "door32.sys", {"/3"}, "2"},
      {"dorinfo1.def with its node", "dorinfo1.def", {"/2", "/A1", "--node=5"}, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pump pump;
    TempDir bbs, home;
    PrepareDoorsFolder(home);
    bbs.Write("temp/door32.sys", "0\r\n3\r\n38400\r\nWWIV BBS\r\n1\r\nJOHN SMITH\r\nJOHN SMITH\r\n10\r\n60\r\n1\r\n2\r\n");
    bbs.Write("temp/dorinfo1.def",
              "WWIV BBS\r\nSYSOP\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\nTOWN\r\n1\r\n10\r\n60\r\n");

    // The caller's telnet connection, its far end kept by the BBS.
    uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    TelnetClient caller(pump);
    ASSERT_TRUE(caller.Connect(port));
    const int bbs_end = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    ASSERT_GE(bbs_end, 0);

    std::string command = "exec \"$0\" /D" + bbs.PathOf("temp/" + c.drop);
    for (const std::string& o : c.options) command += " " + o;
    command += " --line=telnet-fd:3 --dir=" + home.path();
    ProcessOptions o = DoorOptions(bbs, {"-c", command, PARLANCE_BINARY},
                                   {{"XDG_RUNTIME_DIR", home.PathOf("run")}, {"PARLANCE_TMPDIR", home.path()}}, bbs_end);
    o.program = "/bin/sh";
    PtyProcess door(pump, o);
    close(bbs_end);

    ASSERT_TRUE(ReachReasonPrompt(pump, caller.screen(), door));
    caller.SendData("Need help\r");
    ASSERT_TRUE(pump.Until([&] { return caller.screen().Contains("Paging The System Operator"); }))
        << caller.screen().Dump() << door.Dump();
    const std::string socket = ListedSocket(pump, home, c.node, "John Smith");
    ASSERT_EQ(socket, home.PathOf("run/parlance/node" + c.node + ".sock"));
    struct TelnetSide {
      TelnetClient& client;
      Pump& pump;
      void Type(std::string_view bytes) { client.SendData(bytes); }
      bool WaitForText(std::string_view text) { return pump.Until([&] { return client.screen().Contains(text); }); }
      const VtScreen& screen() const { return client.screen(); }
    } side{caller, pump};
    ASSERT_NO_FATAL_FAILURE(AnswerAndChat(pump, home, socket, side));
    // The operator's console was told the line came from --line, not "local".
    if (c.drop == "door32.sys") {
      EXPECT_NE(door.output().find("DOOR32.SYS says local; --line=telnet-fd:3"), std::string::npos) << door.Dump();
    }

    caller.Close();  // the caller hangs up
    EXPECT_TRUE(door.WaitForExit().has_value()) << door.Dump();
    EXPECT_FALSE(bbs.Exists("PARLANCE.CFG"));
    const auto log = home.Read("PARLANCE.LOG");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("SysOp Chatted With User"), std::string::npos) << *log;
  }
}

}  // namespace
}  // namespace e2e
