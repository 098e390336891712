// The door with a caller on a serial line (a pseudo-terminal standing in for
// the modem): what the caller receives, byte for byte and on screen, the
// line's settings, a dropped carrier, and the start-up failures of the port.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/headless_page.h"

namespace e2e {
namespace {

// Runs the door against a line named in PARLANCE_COM1 and checks both ends of it: the bytes and
// screen on the caller's side, the operator's screen and the log on the other. The line is made
// before the door, which needs its path or descriptor at start. Runs that get as far as the reason
// prompt must exit with 0 and leave log entries; the start-up failures must exit with 1, ring once
// and leave no log. Output is checked in full only after WaitForExit, when nothing more can come.
constexpr std::size_t kBannerLength = 31;

// One way of starting the door, with what the caller should then receive. Empty colour codes mean
// that none are expected, and the offsets into the received bytes shrink to match.
struct LineCase {
  const char* label;
  std::vector<std::string> args;
  std::string dorinfo;       // written as DORINFO1.DEF when not empty
  std::string grey, green;   // the colour codes for 7 on 0 and 10 on 0
  bool ansi_screen;          // libvterm can show it (it knows no Avatar)
  // As the log should spell it: "/NJohn", "Smith!" gives John Smith, and MARY JONES in the drop
  // file gives Mary Jones.
  std::string name;
};

const std::vector<LineCase>& LineCases() {
  static const std::vector<LineCase> cases = {
      {"ansi", {"/P1", "/NJohn", "Smith!", "/A1"}, "", "\x1b[0;37;40m", "\x1b[1;32;40m", true, "John Smith"},
      {"avatar", {"/P1", "/NJohn", "Smith!", "/A2"}, "", "\x16\x01\x07", "\x16\x01\x0a", false, "John Smith"},
      {"plain", {"/P1", "/NJohn", "Smith!"}, "", "", "", true, "John Smith"},
      {"dorinfo", {"/2"}, DorinfoDef("COM1", "38400 BAUD,N,8,1", "MARY", "JONES", "3"), "\x1b[0;37;40m",
       "\x1b[1;32;40m", true, "Mary Jones"},
  };
  return cases;
}

bool SameLineSettings(const termios& a, const termios& b) {
  // Compares the four flag words and the output speed; the control characters and the input speed
  // are not looked at.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(CallerLine, ReceivesTheGreetingAndFarewellExactly) {
  for (const auto& c : LineCases()) {
    SCOPED_TRACE(c.label);
    // Each case gets its own pump, directory and line, so no bytes or log entries carry over. The
    // pump is declared first because the caller's line refers to it and must be destroyed before
    // it.
    Pump pump;
    TempDir dir;
    WriteConfigWithinHours(dir);
    CallerLine caller(pump);
    if (!c.dorinfo.empty()) dir.Write("DORINFO1.DEF", c.dorinfo);
    // Taken before the door starts, as the reference for the comparison after its exit.
    const termios before = caller.LineSettings();
    Door door(pump, dir, c.args, {{"PARLANCE_COM1", caller.path()}});

    ASSERT_TRUE(PassReasonPrompt(
        pump, caller.screen(), [&](std::string_view k) { caller.Type(k); },
        [&] {
          // This has to be read at the prompt, while the door is running, since the settings are
          // expected to be back to the old ones once it has exited.
          termios now = caller.LineSettings();
          EXPECT_FALSE(now.c_lflag & (ICANON | ECHO | ISIG)) << "the line is raw while the door has it";
          EXPECT_FALSE(now.c_oflag & OPOST);
        }))
        << caller.received() << door.Dump();
    ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();

    const std::string& got = caller.received();
    const std::string farewell = c.green + std::string(kFarewell) + "\r\n" + c.grey;
    // Guards the substr calls below, which would throw or wrap around on short output. With ANSI
    // the grey code takes 10 bytes, so the banner fills offsets 10 to 40 and its line end 41 and
    // 42; Avatar's 3-byte code puts the banner at 3, and the plain case at 0.
    ASSERT_GE(got.size(), c.grey.size() + kBannerLength + 2 + farewell.size()) << got;
    EXPECT_EQ(got.substr(0, c.grey.size()), c.grey) << got;
    std::string banner = got.substr(c.grey.size(), kBannerLength);
    EXPECT_EQ(banner.rfind("Parlance 6.1a", 0), 0u) << got;
    EXPECT_EQ(got.substr(c.grey.size() + kBannerLength, 2), "\r\n") << got;
    EXPECT_EQ(got.substr(got.size() - farewell.size()), farewell) << got;

    if (c.ansi_screen) {
      const VtScreen& s = caller.screen();
      EXPECT_EQ(s.Row(0), banner) << s.Dump();
      int row = s.FindRow(kFarewell);
      // Row 0 holds the banner, so the farewell must be found below it.
      ASSERT_GT(row, 0) << s.Dump();
      Cell cell = s.CellAt(row, 0);
      // Without colour codes the terminal stays at its default grey, 7; otherwise the farewell is
      // bright green, 10.
      EXPECT_EQ(PcForeground(cell), c.grey.empty() ? 7 : 10) << s.Dump();
      EXPECT_EQ(PcBackground(cell), 0) << s.Dump();
    }
    // The operator saw the same.
    EXPECT_TRUE(door.screen().Contains(banner)) << door.Dump();
    EXPECT_TRUE(door.screen().Contains(kFarewell)) << door.Dump();
    EXPECT_TRUE(SameLineSettings(caller.LineSettings(), before)) << "the line is left as it was found";
    EXPECT_TRUE(FreshLogHolds(dir, {c.name + " Has Entered Parlance", c.name + " Has Exited Parlance"}));
  }
}

// What the caller types comes back as it is: a serial line has no telnet
// escape, so 0xFF is echoed once.
TEST(CallerLine, EchoesTheCallersCharactersUnchanged) {
  Pump pump;
  TempDir dir;
  WriteConfigWithinHours(dir);
  CallerLine caller(pump);
  Door door(pump, dir, {"/P1", "/NJohn", "Smith!"}, {{"PARLANCE_COM1", caller.path()}});
  ASSERT_TRUE(ReachReasonPrompt(pump, caller.screen(), door));
  // Everything up to here is prompt output, so the echo is searched for from this offset on.
  std::size_t mark = caller.received().size();
  // The literal is split because "\xffB" would be read as one longer hex escape.
  caller.Type("A\xff" "B");
  // B is typed last, so once it is back the bytes before it have arrived too.
  ASSERT_TRUE(pump.Until([&] { return caller.received().find('B', mark) != std::string::npos; }))
      << caller.received();
  std::string echo = caller.received().substr(mark);
  EXPECT_NE(echo.find("A\xff" "B"), std::string::npos) << echo;
  // A doubled 0xFF is how telnet escapes that byte.
  EXPECT_EQ(echo.find("\xff\xff"), std::string::npos) << echo;
  caller.Type(keys::kEsc);
  EXPECT_TRUE(caller.WaitForText(kFarewell)) << caller.screen().Dump();
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
}

TEST(CallerLine, DroppedCarrierAtTheReasonPromptEndsTheRunWithZero) {
  Pump pump;
  TempDir dir;
  WriteConfigWithinHours(dir);
  CallerLine caller(pump);
  Door door(pump, dir, {"/P1", "/NJohn", "Smith!", "/A1"}, {{"PARLANCE_COM1", caller.path()}});
  ASSERT_TRUE(ReachReasonPrompt(pump, caller.screen(), door));
  // Closes both ends held by the test, so from here on the result can only be seen on the
  // operator's screen and in the log.
  caller.HangUp();
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  EXPECT_TRUE(door.screen().Contains(kFarewell)) << "still shown to the operator" << door.Dump();
  EXPECT_EQ(door.screen().Row(door.screen().LastNonBlankRow()), "Parlance Exited") << door.Dump();
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "John Smith Has Exited Parlance"}));
}

// A loopback port some other program listens on; closed with the test.
class BusyPort {
 public:
  explicit BusyPort(int backlog = 1) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, backlog) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "no listening socket";
    port_ = std::to_string(ntohs(a.sin_port));
  }
  ~BusyPort() { close(fd_); }
  const std::string& port() const { return port_; }

 private:
  int fd_;
  std::string port_;
};

// While the door waits for its line (a caller on listen:, an answer on
// connect: from a port whose queue is full), it is listed as waiting for a
// caller, and SIGTERM ends it at once and quietly: nothing failed.
TEST(CallerLine, ADoorWaitingForItsLineIsListedAndEndsOnSigterm) {
  // Its one place in the queue taken, the port answers no more connections.
  const BusyPort full(0);
  const int queued = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(std::stoi(full.port())));
  ASSERT_EQ(connect(queued, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  for (const std::string& setting :
       {"listen:127.0.0.1:" + std::to_string(FreeLoopbackPort()), "connect:127.0.0.1:" + full.port()}) {
    SCOPED_TRACE(setting);
    Pump pump;
    TempDir dir;
    WriteConfigWithinHours(dir);
    mkdir(dir.PathOf("run").c_str(), 0700);
    const std::string socket = dir.PathOf("run/parlance/node0.sock");
    Door door(pump, dir, {"/P1", "/NJohn", "Smith!"},
              {{"PARLANCE_COM1", setting}, {"XDG_RUNTIME_DIR", dir.PathOf("run")}});
    ASSERT_TRUE(pump.Until([&] { return access(socket.c_str(), F_OK) == 0 || door.finished(); }, kTimeout,
                           std::chrono::milliseconds(20)))
        << door.Dump();
    PtyProcess list(pump, ClientOptions(dir, {"list"}));
    ASSERT_EQ(list.WaitForExit(Duration(3000)), 0) << list.Dump();
    EXPECT_NE(list.output().find("node 0  " + socket + "  John Smith  waiting for a caller"), std::string::npos)
        << list.output();
    door.Signal(SIGTERM);
    EXPECT_EQ(door.WaitForExit(Duration(3000)), 0) << door.Dump();
    EXPECT_EQ(door.output().find("FOSSIL"), std::string::npos) << door.Dump();
    EXPECT_EQ(door.output().find("Cannot open"), std::string::npos) << door.Dump();
    EXPECT_NE(access(socket.c_str(), F_OK), 0) << "the socket goes with the door";
    EXPECT_FALSE(dir.Exists("PARLANCE.LOG"));
  }
  close(queued);
}

// Each line that cannot be opened: the door's own line first, then which
// setting and why, on the console and once on standard error; exit 1.
TEST(CallerLine, UnusableSettingSaysWhichLineAndWhy) {
  const std::string closed = std::to_string(FreeLoopbackPort());
  const BusyPort busy;
  struct Case { std::string setting, why; };
  const std::vector<Case> cases = {
      {"/nonexistent", "No such file or directory"},
      {"/dev/null", "not a terminal"},
      {"fd:250", "descriptor 250 was not open when the door started"},
      {"fd:4", "descriptor 4 was not open when the door started"},  // one the door opens for itself
      {"fd:0", "descriptor 0 is a device, not a terminal or socket"},  // detached: /dev/null
      {"telnet-fd:1", "descriptor 1 is a pipe, not a terminal or socket"},  // detached: the test's pipe
      {"connect:127.0.0.1:" + closed, "127.0.0.1:" + closed + ": Connection refused"},
      {"listen:127.0.0.1:" + busy.port(), "127.0.0.1:" + busy.port() + ": Address already in use"},
      {"listen:192.0.2.1:" + closed, "192.0.2.1:" + closed + ": Cannot assign requested address"},
      {"connect:nosuch.invalid:23", "host nosuch.invalid: "},
      {"ttyS0", "not a device path, fd:N, telnet-fd:N, connect:HOST:PORT, listen:HOST:PORT or stdio"},
  };
  const std::string sorry = "Sorry, A FOSSIL Driver Is Required To Use Parlance";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    const std::string said = "\u25A0 Cannot open the caller's line PARLANCE_COM1=" + c.setting + ": " + c.why;
    TempDir dir;
    WriteConfigWithinHours(dir);
    const Detached run = RunDetached(dir, {"/P1", "/NJohn", "Smith!"}, PARLANCE_BINARY,
                                     {{"PARLANCE_COM1", c.setting}, {"PARLANCE_CONSOLE", "none"}});
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    // A host's look-up failure goes on in the resolver's own words.
    EXPECT_EQ(run.out.rfind(sorry + "\n" + said, 0), 0u) << run.out;
    EXPECT_EQ(run.err.rfind(said, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(dir.Exists("PARLANCE.LOG"));
  }
  // On a terminal, where standard output and error are one file: once.
  for (const auto& setting : {std::string("/nonexistent"), std::string("fd:250")}) {
    SCOPED_TRACE(setting);
    Pump pump;
    TempDir dir;
    Door door(pump, dir, {"/P1", "/NJohn", "Smith!"}, {{"PARLANCE_COM1", setting}});
    EXPECT_EQ(door.WaitForExit(), 1) << door.Dump();
    // The line rings once and starts with its text, no glyph for the bell.
    const int row = door.screen().FindRow(sorry);
    ASSERT_GE(row, 0) << door.Dump();
    EXPECT_EQ(door.screen().Row(row), sorry) << door.Dump();
    EXPECT_EQ(door.screen().Row(row + 1).rfind("\u25A0 Cannot open the caller's line PARLANCE_COM1=" + setting, 0), 0u)
        << door.Dump();
    const std::string& out = door.output();
    EXPECT_EQ(out.find("Cannot open"), out.rfind("Cannot open")) << door.Dump();
    EXPECT_EQ(door.screen().bells(), 1);
  }
}

// A socket the BBS handed over after the caller already hung up.
TEST(CallerLine, NoCarrierAtStartEndsWithOne) {
  Pump pump;
  TempDir dir;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  close(pair[1]);
  Door door(pump, dir, {"/P1", "/NJohn", "Smith!"}, {{"PARLANCE_COM1", "fd:3"}}, pair[0]);
  close(pair[0]);
  EXPECT_EQ(door.WaitForExit(), 1) << door.Dump();
  const std::string no_carrier = "Carrier Not Detected, Parlance Returning To BBS!";
  const int row = door.screen().FindRow(no_carrier);
  ASSERT_GE(row, 0) << door.Dump();
  EXPECT_EQ(door.screen().Row(row), no_carrier) << door.Dump();
  EXPECT_EQ(door.screen().Row(row + 1), "\u25A0 No carrier on the caller's line PARLANCE_COM1=fd:3") << door.Dump();
  EXPECT_EQ(door.output().find("No carrier"), door.output().rfind("No carrier")) << door.Dump();
  EXPECT_EQ(door.screen().bells(), 1);
  EXPECT_FALSE(dir.Exists("PARLANCE.LOG"));
}

}  // namespace
}  // namespace e2e
