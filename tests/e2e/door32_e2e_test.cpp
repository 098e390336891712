// Today's BBSes: a DOOR32.SYS that names the caller's socket, and a caller
// whose terminal speaks UTF-8 seeing the glyphs the operator sees.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/screen_compare.h"

namespace e2e {
namespace {

// The caller's end of a socket the BBS handed the door.
class SocketCaller : public Source {
 public:
  SocketCaller(Pump& pump, int fd) : Source(pump), fd_(fd), screen_(25, 80, false) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~SocketCaller() override { close(fd_); }
  void Type(std::string_view bytes) { WriteAll(fd_, bytes, true); }
  const std::string& received() const { return received_; }
  const VtScreen& screen() const { return screen_; }
  void AddFds(std::vector<pollfd>& fds) override {
    if (!gone_) fds.push_back({fd_, POLLIN, 0});
  }
  void Handle(const pollfd& ready) override {
    if (!(ready.revents & (POLLIN | POLLHUP | POLLERR))) return;
    std::string got;
    if (!ReadAvailable(fd_, got, true)) gone_ = true;
    received_ += got;
    screen_.Feed(got);
  }

 private:
  int fd_;
  bool gone_ = false;
  std::string received_;
  VtScreen screen_;
};

std::string Door32Sys(const std::string& handle) {
  return "2\r\n" + handle + "\r\n38400\r\nTest BBS\r\n7\r\nJOHN SMITH\r\njsmith\r\n20\r\n60\r\n1\r\n4\r\n";
}

TEST(Door32Sys, CallerOnTheSocketItNames) {
  // A tab after the comm type is a blank like any other.
  for (const char* comm : {"2", "2\t"}) {
    SCOPED_TRACE(comm);
    Pump pump;
    TempDir dir;
    WriteConfigWithinHours(dir);
    dir.Write("door32.sys", comm + Door32Sys("3").substr(1));
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    mkdir(dir.PathOf("run").c_str(), 0700);
    Door door(pump, dir, {"/3"}, {{"XDG_RUNTIME_DIR", dir.PathOf("run")}}, pair[0]);
    close(pair[0]);
    SocketCaller caller(pump, pair[1]);
    // The operator's console is the BBS's node 4, as line 11 says.
    bool node_socket = false;
    ASSERT_TRUE(PassReasonPrompt(pump, caller.screen(), [&](std::string_view k) { caller.Type(k); },
                                 [&] { node_socket = dir.Exists("run/parlance/node4.sock"); }))
        << door.Dump() << "caller received: " << caller.received();
    EXPECT_TRUE(node_socket);
    EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
    // Emulation 1: an ANSI caller, in colour.
    EXPECT_NE(caller.received().find("\x1b[0;37;40mParlance 6.1a - Sysop Chat Door"), std::string::npos)
        << caller.received();
    const auto log = dir.Read("PARLANCE.LOG");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("John Smith Has Entered Parlance"), std::string::npos) << *log;
  }
}

// Comm type 1: the handle is the serial line's terminal, open already.
TEST(Door32Sys, CallerOnTheTerminalItNames) {
  Pump pump;
  TempDir dir;
  WriteConfigWithinHours(dir);
  dir.Write("DOOR32.SYS", "1" + Door32Sys("3").substr(1));
  CallerLine caller(pump);
  const int line = open(caller.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(line, 0);
  Door door(pump, dir, {"/3"}, {}, line);
  close(line);
  ASSERT_TRUE(PassReasonPrompt(pump, caller.screen(), [&](std::string_view k) { caller.Type(k); }))
      << door.Dump() << "caller received: " << caller.received();
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
}

// What the BBS did not hand over, or handed over as something else, ends
// the run at once, saying why, before anything is sent anywhere.
TEST(Door32Sys, AHandleOrCommTypeTheDoorCannotUseEndsTheRun) {
  struct Case { const char* what; std::string file; std::string pass; const char* says; };
  const std::vector<Case> cases = {
      {"a handle never passed", Door32Sys("7"), "socket", "DOOR32.SYS names handle 7, which is not an open socket"},
      {"a handle that is a file", Door32Sys("3"), "file", "DOOR32.SYS names handle 3, which is not an open socket"},
      {"a garbage comm type", "junk\r\n3\r\n", "socket", "DOOR32.SYS names comm type \"junk\", which is not 0, 1 or 2"},
      {"a serial line that is no terminal", "1" + Door32Sys("3").substr(1), "socket",
       "DOOR32.SYS names handle 3, which is not an open terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pump pump;
    TempDir dir;
    dir.Write("DOOR32.SYS", c.file);
    int pair[2] = {-1, -1}, pass = -1;
    if (c.pass == "socket") {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      pass = pair[0];
    } else {
      pass = open(dir.PathOf("DOOR32.SYS").c_str(), O_RDWR | O_CLOEXEC);
    }
    Door door(pump, dir, {"/3"}, {}, pass);
    close(pass);
    EXPECT_EQ(door.WaitForExit(Duration(1000)), 1) << door.Dump();
    EXPECT_TRUE(door.screen().Contains(std::string("\u25A0 ") + c.says)) << door.Dump();
    // Standard output and error are the same terminal: said once.
    EXPECT_EQ(door.output().find(c.says), door.output().rfind(c.says)) << door.Dump();
    EXPECT_FALSE(door.screen().Contains("FOSSIL")) << door.Dump();
    if (pair[1] >= 0) {
      char byte;
      EXPECT_EQ(read(pair[1], &byte, 1), 0) << "the caller's socket got something";
      close(pair[1]);
    }
  }
}

// The operator's PARLANCE_COM1 wins over the line the drop file names.
TEST(Door32Sys, OperatorsSettingComesFirst) {
  Pump pump;
  TempDir dir;
  WriteConfigWithinHours(dir);
  dir.Write("DOOR32.SYS", Door32Sys("77"));
  CallerLine caller(pump);
  Door door(pump, dir, {"/3"}, {{"PARLANCE_COM1", caller.path()}});
  ASSERT_TRUE(PassReasonPrompt(pump, caller.screen(), [&](std::string_view k) { caller.Type(k); }))
      << door.Dump() << "caller received: " << caller.received();
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
}

// Box drawing, shading, accents and the square bullet, in colour.
std::string Cp437Screen() {
  return "\x1b[1;33;44m\xC9\xCD\xCD\xCD\xCD\xBB\x1b[0;37;40m \xB0\xB1\xB2\xDB \xFE Caf\x82\r\n"
         "\x1b[1;36;40m\xBA \x9B\xE1\xE3 \xBA \xC4\xC5\xB3\xDA\xBF\xC0\xD9\r\n"
         "\x1b[0;37;40mEND OF ART";
}

TEST(Utf8Caller, SeesTheOperatorsGlyphsAndTypesInUtf8) {
  Pump pump;
  TempDir dir;
  WriteConfigWithinHours(dir);
  dir.Write("PAGE.ANS", Cp437Screen());
  const uint16_t port = FreeLoopbackPort();
  Door door(pump, dir, {"/P1", "/A1", "/NJohn", "Smith!"},
            {{"PARLANCE_COM1", "listen:127.0.0.1:" + std::to_string(port)}, {"PARLANCE_CHARSET", "utf8"}});
  TelnetClient client(pump);
  ASSERT_TRUE(client.Connect(port, kTimeout, [&] { return door.finished(); })) << door.Dump();
  ASSERT_TRUE(client.WaitForData(kReasonPrompt)) << door.Dump();
  // "Café €", the é split between two writes; € has no CP437 form.
  client.SendData("Caf\xC3");
  client.SendData("\xA9 \xE2\x82\xAC\r");
  ASSERT_TRUE(client.WaitForData("END OF ART")) << door.Dump();
  ASSERT_TRUE(door.WaitForText("END OF ART")) << door.Dump();
  EXPECT_TRUE(door.screen().Contains("Café ?")) << door.Dump();
  EXPECT_NE(client.data().find("Café ?"), std::string::npos);
  EXPECT_NE(client.data().find("╔════╗"), std::string::npos);
  // The operator's screen holds the local banner above, so the same lines
  // stand on other rows: each is found on both and compared cell by cell.
  CallerScreen caller(client.data(), 25, true);
  for (std::string_view line : {"Reason For Chatting?", "╔════╗", "║ ¢ßπ ║", "END OF ART"}) {
    const int at_caller = caller.screen().FindRow(line), at_operator = door.screen().FindRow(line);
    ASSERT_GE(at_caller, 0) << line << caller.screen().Dump();
    ASSERT_GE(at_operator, 0) << line << door.Dump();
    EXPECT_EQ(caller.screen().Row(at_caller), door.screen().Row(at_operator));
    for (int col = 0; col < 20; ++col) {
      const Cell a = caller.screen().CellAt(at_caller, col), b = door.screen().CellAt(at_operator, col);
      EXPECT_EQ(a.text, b.text) << line << " column " << col;
      if (a.text != " ") {
        EXPECT_EQ(PcForeground(a), PcForeground(b)) << line << " column " << col;
      }
      EXPECT_EQ(PcBackground(a), PcBackground(b)) << line << " column " << col;
    }
  }
  client.SendData("\x0b");  // Ctrl-K gives up the page
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
}

// auto: the terminal is asked where its cursor went after one UTF-8
// character; one that answers column 2 gets UTF-8, one that stays silent
// gets CP437 after half a second. Either way the question is erased before
// the banner.
TEST(Utf8Caller, AutoAsksTheTerminalBeforeTheBanner) {
  struct Case { const char* answer; std::string field_fill; };
  const std::vector<Case> cases = {{"\x1b[1;2R", "\x1b[1;37;97;45m\xE2\x96\x91\xE2\x96\x91"},
                                   {nullptr, "\x1b[1;37;45m\xB0\xB0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? "answers" : "silent");
    Pump pump;
    TempDir dir;
    WriteConfigWithinHours(dir);
    const uint16_t port = FreeLoopbackPort();
    Door door(pump, dir, {"/P1", "/A1", "/NJohn", "Smith!"},
              {{"PARLANCE_COM1", "listen:127.0.0.1:" + std::to_string(port)}, {"PARLANCE_CHARSET", "auto"}});
    TelnetClient client(pump);
    ASSERT_TRUE(client.Connect(port, kTimeout, [&] { return door.finished(); })) << door.Dump();
    ASSERT_TRUE(client.WaitForData("\r\xC3\xA4\x1b[6n")) << door.Dump();
    EXPECT_EQ(client.data().find("Parlance 6.1a"), std::string::npos) << "banner before the answer";
    if (c.answer) client.SendData(c.answer);
    ASSERT_TRUE(client.WaitForData(kReasonPrompt)) << door.Dump();
    const std::string& data = client.data();
    EXPECT_LT(data.find("\r\x1b[K"), data.find("Parlance 6.1a")) << "question not erased first";
    // The reason field's shading tells which form the caller got.
    EXPECT_NE(data.find(c.field_fill), std::string::npos) << data;
    client.SendData("\r");
    EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
  }
}

}  // namespace
}  // namespace e2e
