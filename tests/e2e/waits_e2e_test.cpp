// Waits that end when the run must end: a termination signal during a long
// WAIT line of the page tune, during a write to a caller who never reads
// (pty and TCP), and while a caller keeps sending; each ends the run within
// a second with the usage log complete and the operator's terminal handed
// back. Signals that kill the door hand the terminal back as well.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using std::chrono::steady_clock;

constexpr Duration kWindDown{1000};
constexpr Duration kRecheck{5};

// xterm's keypad-transmit mode on and off; the door turns it on.
constexpr std::string_view kKeypadOn = "\x1b[?1h\x1b=";
constexpr std::string_view kKeypadOff = "\x1b[?1l\x1b>";

const std::string kPageNotice = "You Are Being Paged";
constexpr std::string_view kStatusLine = "Alt-(H)angUp (L)og (J)ump To DOS (U)pload";
const std::string kPageLine = "Page text line ";

bool Asleep(pid_t pid) { return ProcessState(pid) == 'S'; }

// Waits, with the harness's deadline, until `what` holds and the door sleeps.
bool WaitAsleep(Pump& pump, const PtyProcess& door, const std::function<bool()>& what) {
  return pump.Until([&] { return door.finished() || (what() && Asleep(door.pid())); }, kTimeout, kRecheck);
}

// The operator's terminal as the door left it: line editing and echo back
// on, and the keypad mode turned off after it was last turned on.
::testing::AssertionResult TerminalHandedBack(const PtyProcess& door) {
  auto modes = door.final_modes();
  if (!modes) return ::testing::AssertionFailure() << "the terminal's modes were not read";
  if (!(modes->c_lflag & ICANON) || !(modes->c_lflag & ECHO))
    return ::testing::AssertionFailure() << "the terminal was left in raw mode";
  const std::string& out = door.output();
  const std::size_t on = out.rfind(kKeypadOn);
  const std::size_t off = out.rfind(kKeypadOff);
  if (on != std::string::npos && (off == std::string::npos || off < on))
    return ::testing::AssertionFailure() << "cursor keys were left in application mode";
  return ::testing::AssertionSuccess();
}

// Sends the signal and expects the run to wind down within a second, as a
// run ends when its caller leaves: exit code 0, the log complete.
void ExpectWindsDown(Door& door, const TempDir& dir, int sig, const std::vector<std::string>& log) {
  const auto sent = steady_clock::now();
  door.Signal(sig);
  const std::optional<int> code = door.WaitForExit(kWindDown);
  const auto took = std::chrono::duration_cast<Duration>(steady_clock::now() - sent);
  ASSERT_EQ(code, 0) << "after " << took.count() << " ms" << door.Dump();
  EXPECT_TRUE(FreshLogHolds(dir, log));
  EXPECT_TRUE(TerminalHandedBack(door)) << door.Dump();
}

// A plain-text PAGE screen far longer than any line holds, shown without
// screen pauses (Ctrl-E), so the door keeps writing to the caller.
std::string LongPageScreen() {
  std::string s = "\x05";
  char line[80];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(line, sizeof line, "Page text line %05d ....................................\r\n", i);
    s += line;
  }
  return s;
}

// A connected loopback TCP pair {door's end, caller's end} with small
// buffers, so a caller who does not read stops the door's writes soon.
std::pair<int, int> SmallTcpPair() {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  const int small = 4096;
  int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      connect(caller, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    ADD_FAILURE() << "loopback TCP";
  }
  int door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  return {door, caller};
}

// A caller who writes whenever the line has room and reads what the door
// sends (keeping its start), until the door has gone.
class Flood : public Source {
  static constexpr std::size_t kKept = 4096;

 public:
  Flood(Pump& pump, int fd) : Source(pump), fd_(fd) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Flood() override { close(fd_); }
  std::size_t sent() const { return sent_; }
  // The start of what the door sent.
  const std::string& received() const { return received_; }
  void AddFds(std::vector<pollfd>& fds) override {
    if (!gone_) fds.push_back({fd_, short(POLLIN | POLLOUT), 0});
  }
  void Handle(const pollfd& ready) override {
    if (ready.revents & POLLIN) {
      std::string got;
      if (!ReadAvailable(fd_, got, true)) gone_ = true;
      if (received_.size() < kKept) received_ += got.substr(0, kKept - received_.size());
    }
    if (ready.revents & POLLOUT) {
      const std::string keys(4096, 'x');
      const ssize_t n = send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent_ += std::size_t(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) gone_ = true;
    }
    if (ready.revents & (POLLHUP | POLLERR)) gone_ = true;
  }

 private:
  int fd_;
  bool gone_ = false;
  std::size_t sent_ = 0;
  std::string received_;
};

const std::vector<std::string> kPagedAndLeft = {
    "John Smith Has Entered Parlance", "User Paged System Operator For Chat", "Reason: Need help",
    "SysOp Did Not Answer Page", "John Smith Has Exited Parlance"};

// SIGTERM used to wait out the whole WAIT line; SIGQUIT ends the run the
// same way.
TEST(Waits, TerminationEndsAMinuteLongWaitLineOfTheTune) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    Pump pump;
    TempDir dir;
    WriteConfigWithinHours(dir);
    dir.Write("PAGE.RA", "WAIT 6000\r\nWAIT 6000\r\n");
    Door door(pump, dir, {"/L", "/NJohn", "Smith!"});
    ASSERT_TRUE(door.WaitForText(kReasonPrompt)) << door.Dump();
    door.Type("Need help\r");
    ASSERT_TRUE(WaitAsleep(pump, door, [&] { return door.screen().Contains(kPageNotice); })) << door.Dump();
    ASSERT_FALSE(door.finished()) << door.Dump();
    ExpectWindsDown(door, dir, sig, kPagedAndLeft);
  }
}

// The door stalls writing the PAGE screen to a caller who never reads.
TEST(Waits, TerminationEndsAWriteToACallerWhoNeverReads) {
  for (bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "TCP" : "pty");
    Pump pump;
    TempDir dir;
    WriteConfigWithinHours(dir);
    dir.Write("PAGE.ASC", LongPageScreen());
    int caller = -1, door_end = -1, pty_slave = -1;
    std::string setting;
    if (tcp) {
      std::tie(door_end, caller) = SmallTcpPair();
      setting = "fd:3";
    } else {
      char name[64];
      ASSERT_EQ(openpty(&caller, &pty_slave, name, nullptr, nullptr), 0);
      fcntl(caller, F_SETFD, FD_CLOEXEC);
      fcntl(pty_slave, F_SETFD, FD_CLOEXEC);
      setting = name;
    }
    Door door(pump, dir, {"/P1", "/NJohn", "Smith!"}, {{"PARLANCE_COM1", setting}}, door_end);
    if (door_end >= 0) close(door_end);
    ASSERT_TRUE(door.WaitForText(kReasonPrompt)) << door.Dump();
    // Typed, but nothing the door sends is ever read.
    ASSERT_EQ(write(caller, "Need help\r", 10), 10);
    ASSERT_TRUE(WaitAsleep(pump, door, [&] { return door.screen().Contains(kPageLine); })) << door.Dump();
    ASSERT_FALSE(door.finished()) << door.Dump();
    ExpectWindsDown(door, dir, SIGTERM, kPagedAndLeft);
    close(caller);
    if (pty_slave >= 0) close(pty_slave);
  }
}

// Keys that keep coming used to keep the door from ever looking at the
// signal.
TEST(Waits, TerminationEndsTheRunWhileACallerKeepsSending) {
  Pump pump;
  TempDir dir;
  WriteConfigWithinHours(dir);
  auto [door_end, caller] = SmallTcpPair();
  Door door(pump, dir, {"/P1", "/NJohn", "Smith!"}, {{"PARLANCE_COM1", "fd:3"}}, door_end);
  close(door_end);
  ASSERT_TRUE(door.WaitForText(kReasonPrompt)) << door.Dump();
  Flood flood(pump, caller);
  const std::string full_field(58, 'x');
  // The field is full: keys go on coming, and the door takes them without a word.
  ASSERT_TRUE(pump.Until([&] { return door.finished() || flood.received().find(full_field) != std::string::npos; }))
      << flood.received() << door.Dump();
  const std::size_t before = flood.sent();
  ASSERT_TRUE(pump.Until([&] { return door.finished() || flood.sent() > before + (1 << 20); }))
      << "the door reads on";
  ASSERT_FALSE(door.finished()) << door.Dump();
  ExpectWindsDown(door, dir, SIGTERM, {"John Smith Has Entered Parlance", "John Smith Has Exited Parlance"});
}

// A caller whose line takes nothing more: the operator's typing still
// shows, the console socket still answers, and Alt-H hangs that caller up
// at once, long before the line's own stall limit.
TEST(Waits, ACallerWhoNeverReadsNeverStopsTheOperator) {
  Pump pump;
  TempDir dir;
  mkdir(dir.PathOf("run").c_str(), 0700);
  auto [door_end, caller] = SmallTcpPair();
  Door door(pump, dir, {"/P1", "/B", "/NJohn", "Smith!"},
            {{"PARLANCE_COM1", "fd:3"}, {"XDG_RUNTIME_DIR", dir.PathOf("run")}}, door_end);
  close(door_end);
  ASSERT_TRUE(door.WaitForText("SysOp Chat Mode Entered")) << door.Dump();
  // Far more than the line holds, in pieces: each must reach the screen.
  std::size_t typed = 0;
  for (int chunk = 0; chunk < 100; ++chunk) {
    char mark[16];
    std::snprintf(mark, sizeof mark, "Q%04d", chunk);
    std::string text;
    while (text.size() < 400) text += "abcdefg ";
    text += mark;
    text += " ";
    door.Type(text);
    typed += text.size();
    ASSERT_TRUE(door.WaitForText(mark, Duration(3000))) << "typing stopped showing at " << mark << door.Dump();
  }
  int unread = 0;
  ASSERT_EQ(ioctl(caller, FIONREAD, &unread), 0);
  ASSERT_LT(std::size_t(unread) + 4096, typed) << "the caller's line never filled up";

  ProcessOptions list;
  list.program = PARLANCE_CONSOLE_BINARY;
  list.args = {"list"};
  list.cwd = dir.path();
  list.env = {{"TERM", "xterm-256color"}, {"XDG_RUNTIME_DIR", dir.PathOf("run")}, {"PARLANCE_TMPDIR", dir.path()}};
  PtyProcess client(pump, list);
  ASSERT_EQ(client.WaitForExit(Duration(3000)), 0) << client.Dump();
  EXPECT_NE(client.output().find("John Smith"), std::string::npos) << client.output();

  const auto pressed = steady_clock::now();
  door.Type(keys::Alt('h'));
  EXPECT_EQ(door.WaitForExit(kWindDown), 0)
      << "after " << std::chrono::duration_cast<Duration>(steady_clock::now() - pressed).count() << " ms"
      << door.Dump();
  EXPECT_TRUE(FreshLogHolds(dir, {"John Smith Has Entered Parlance", "John Smith Has Exited Parlance"}));
  close(caller);
}

// Signals whose default ends the process: the door dies of them, with the
// operator's terminal handed back and its console socket and swap file
// removed first.
TEST(Waits, ASignalThatKillsHandsTheTerminalBackAndLeavesNoFiles) {
  // The sanitizer's own SIGSEGV report would end the door another way.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string sanitizer = std::string(asan ? asan : "") + ":handle_segv=0";
  for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ, SIGSEGV}) {
    SCOPED_TRACE(strsignal(sig));
    Pump pump;
    TempDir dir;
    WriteConfigWithinHours(dir);
    mkdir(dir.PathOf("run").c_str(), 0700);
    Door door(pump, dir, {"/L", "/NJohn", "Smith!"},
              {{"XDG_RUNTIME_DIR", dir.PathOf("run")}, {"ASAN_OPTIONS", sanitizer}});
    ASSERT_TRUE(door.WaitForText(kReasonPrompt)) << door.Dump();
    const std::string socket = "run/parlance/node0.sock";
    ASSERT_TRUE(dir.Exists(socket)) << door.Dump();
    const bool swap = RoomForSwapFile(door.pid(), dir.path());
    EXPECT_EQ(dir.Exists("PARLSWAP.$$$"), swap);
    door.Signal(sig);
    ASSERT_EQ(door.WaitForExit(kWindDown), 128 + sig) << door.Dump();
    EXPECT_TRUE(TerminalHandedBack(door)) << door.Dump();
    EXPECT_FALSE(dir.Exists(socket));
    EXPECT_FALSE(dir.Exists("PARLSWAP.$$$"));
  }
}

// A stop signal while the screen is up (Ctrl-Z is a key on the raw
// terminal, so it comes from kill): the door stops with the operator's
// terminal handed back, and when it goes on it takes the terminal again and
// draws its screen without waiting for a key, at the reason prompt and in
// the split-screen chat alike. The caller is served on, and the run ends as
// usual.
TEST(Waits, AStopSignalHandsTheTerminalBackUntilTheDoorGoesOn) {
  // A cursor shape (DECSCUSR: ESC [ n SP q), the terminal's own or one of
  // the door's, from `from` on.
  const auto shape_at = [](const std::string& out, std::size_t from) {
    for (std::size_t at = out.find("\x1b[", from); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
      std::size_t end = at + 2;
      if (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
      if (out.compare(end, 2, " q") == 0) return true;
    }
    return false;
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string_view shown;  // on the operator's screen while the door waits
  };
  const Case cases[] = {
      {"reason prompt", {"/P1", "/NJohn", "Smith!", "/A1", "/S38400"}, kReasonPrompt},
      {"split-screen chat", {"/P1", "/NJohn", "Smith!", "/A1", "/S38400", "/B"}, "Remote User: John Smith"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pump pump;
    TempDir dir;
    WriteConfigWithinHours(dir);
    CallerLine caller(pump);
    ProcessOptions options = DoorOptions(dir, c.args, {{"PARLANCE_COM1", caller.path()}});
    options.as_job = true;
    PtyProcess door(pump, options);
    ASSERT_TRUE(door.WaitForText(c.shown)) << door.Dump();
    ASSERT_TRUE(WaitAsleep(pump, door, [] { return true; })) << door.Dump();

    std::size_t mark = door.output().size();
    door.Signal(SIGTSTP);
    ASSERT_TRUE(pump.Until([&] { return ProcessState(door.pid()) == 'T'; }, kTimeout, kRecheck)) << door.Dump();
    const auto stopped = door.modes();
    ASSERT_TRUE(stopped);
    EXPECT_TRUE((stopped->c_lflag & ICANON) && (stopped->c_lflag & ECHO)) << "still raw while stopped";
    // The hand-back was written before the stop; the cursor's own shape
    // comes back with it. Both may still be on their way through the pty.
    EXPECT_TRUE(pump.Until([&] { return shape_at(door.output(), mark); }))
        << testing::PrintToString(door.output().substr(mark));
    EXPECT_TRUE(pump.Until([&] { return door.output().find(kKeypadOff, mark) != std::string::npos; }))
        << testing::PrintToString(door.output().substr(mark));

    // A shell has the terminal meanwhile and clears it.
    door.ShowOnScreen("\x1b[H\x1b[2J");
    ASSERT_FALSE(door.screen().Contains(c.shown));
    mark = door.output().size();
    door.Signal(SIGCONT);
    ASSERT_TRUE(door.WaitForText(c.shown)) << "not drawn again" << door.Dump();
    EXPECT_TRUE(door.WaitFor([](const VtScreen& s) { return s.Row(24).rfind(kStatusLine, 0) == 0; }))
        << door.Dump();
    const auto going_on = door.modes();
    ASSERT_TRUE(going_on);
    EXPECT_FALSE(going_on->c_lflag & (ICANON | ECHO)) << "not raw again";
    EXPECT_NE(door.output().find(kKeypadOn, mark), std::string::npos);
    // The shape goes out in a write of its own after the screen's, so it
    // may come after the status line is seen.
    EXPECT_TRUE(pump.Until([&] { return shape_at(door.output(), mark); }))
        << "the door's cursor shape not sent again" << testing::PrintToString(door.output().substr(mark));

    // The caller is answered: a key echoes on both screens.
    caller.Type("Qz");
    ASSERT_TRUE(caller.WaitForText("Qz")) << caller.screen().Dump();
    ASSERT_TRUE(door.WaitForText("Qz")) << door.Dump();
    if (c.args.back() == "/B") {
      door.Type("\x1b");  // Esc ends the chat
    } else {
      caller.Type("\b\b\r");  // an empty reason ends the page
    }
    ASSERT_TRUE(caller.WaitForText(kFarewell)) << caller.screen().Dump();
    ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
    EXPECT_TRUE(TerminalHandedBack(door)) << door.Dump();
  }
}

}  // namespace
}  // namespace e2e
