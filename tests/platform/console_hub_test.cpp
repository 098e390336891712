// The console hub on real sockets in a scratch folder: the folder rules, a
// second door on the same node, a stale socket, a viewer that never reads,
// keys from a viewer beside the terminal's, and the socket gone at the end.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "console_hub/console_hub.h"
#include "console_protocol/console_path.h"
#include "tests/fakes/fakes.h"
#include "tests/platform/console_hub_fixture.h"

namespace parlance {
namespace {

// Each case puts something unacceptable where the hub expects its own folder, then starts a hub on
// it. The hub must refuse without a socket path and print exactly one line that names the reason.
TEST(ConsoleHub, FolderThatIsNotSafeMeansNoConsoleAndAClearLine) {
  Scratch s;
  const std::string dir = s.path + "/parlance";
  const struct {
    const char* name;
    std::function<void()> make;
    const char* says;
  } cases[] = {
      {"a symbolic link", [&] { symlink(s.path.c_str(), dir.c_str()); }, "is a symbolic link"},
      {"open to others", [&] { mkdir(dir.c_str(), 0755); chmod(dir.c_str(), 0755); }, "open to other users"},
      {"another owner", [&] { mkdir(dir.c_str(), 0700); (void)!chown(dir.c_str(), 65534, 65534); }, "another user"},
      {"a file", [&] { close(creat(dir.c_str(), 0600)); }, "is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case made. The symbolic link points back at the scratch folder
    // itself; remove_all deletes the link and does not follow it, so the scratch folder survives
    // for the next case.
    std::filesystem::remove_all(dir);
    c.make();
    struct stat st{};
    // Giving a folder away takes privilege. When chown failed the folder still has our uid and
    // would be a good one, so the case is skipped rather than failed.
    if (std::string(c.name) == "another owner" && (lstat(dir.c_str(), &st) != 0 || st.st_uid == getuid())) continue;
    Hub h(s.path);
    h.hub.Start(3, "Joe");
    EXPECT_TRUE(h.hub.SocketPath().empty());
    ASSERT_EQ(h.display.lines.size(), 1u);
    EXPECT_NE(h.display.lines[0].find(c.says), std::string::npos) << h.display.lines[0];
    // A headless door's operator reads standard error.
    EXPECT_EQ(h.display.errors, h.display.lines);
  }
}

// The hub lives in an inner block so that its destructor runs before the last check; the path is
// copied out because the hub is gone by then. The folder must be 0700 and the socket 0600.
TEST(ConsoleHub, SocketIsPrivateAndGoneWithTheHub) {
  Scratch s;
  std::string path;
  {
    Hub h(s.path);
    h.hub.Start(2, "Joe");
    path = h.hub.SocketPath();
    EXPECT_EQ(path, s.path + "/parlance/node2.sock");
    struct stat st{};
    ASSERT_EQ(lstat((s.path + "/parlance").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A client watching the folder (the web console's inotify) may connect the
// moment the name appears, so it appears only once the socket listens: moved
// in whole, never made in place, and nothing left under the other name.
TEST(ConsoleHub, TheSocketsNameAppearsOnlyOnceItListens) {
  Scratch s;
  std::filesystem::create_directory(s.path + "/parlance", std::filesystem::path(s.path));
  std::filesystem::permissions(s.path + "/parlance", std::filesystem::perms::owner_all);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (s.path + "/parlance").c_str(), IN_CREATE | IN_MOVED_TO), 0);
  Hub h(s.path);
  h.hub.Start(2, "Joe");
  alignas(inotify_event) char buf[4096];
  const ssize_t n = read(watch, buf, sizeof buf);
  ASSERT_GT(n, 0);
  std::vector<std::string> created, moved_in;
  for (ssize_t at = 0; at < n;) {
    const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
    if (e->len > 0) ((e->mask & IN_MOVED_TO) ? moved_in : created).push_back(e->name);
    at += ssize_t(sizeof(inotify_event) + e->len);
  }
  close(watch);
  EXPECT_EQ(moved_in, std::vector<std::string>{"node2.sock"});
  for (const std::string& name : created) EXPECT_FALSE(name.ends_with(".sock")) << name;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.path + "/parlance"), {}), 1);
  const int viewer = Attach(h.hub.SocketPath());
  EXPECT_GE(viewer, 0);
  close(viewer);
}

// Two hubs share one node number while the first is still alive, so the second has to choose
// another name. Both run in this process, which is why the suffix can be checked against our own
// getpid().
TEST(ConsoleHub, SecondDoorOnTheNodeTakesItsOwnNameAndAStaleSocketIsReplaced) {
  Scratch s;
  Hub first(s.path);
  first.hub.Start(1, "One");
  Hub second(s.path);
  second.hub.Start(1, "Two");
  EXPECT_EQ(first.hub.SocketPath(), s.path + "/parlance/node1.sock");
  EXPECT_EQ(second.hub.SocketPath(), s.path + "/parlance/node1-" + std::to_string(getpid()) + ".sock");

  // A socket nobody answers on (its door died) is taken over.
  const std::string stale = s.path + "/parlance/node5.sock";
  // bind() creates the socket file and close() leaves it behind. As listen() was never called, a
  // connect to it is refused, just as after a door that died. The folder already exists because
  // the first hub made it.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path fits sun_path with room to spare: 24 characters of scratch folder and 20 of
  // "/parlance/node5.sock" make 44.
  strcpy(addr.sun_path, stale.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  Hub third(s.path);
  third.hub.Start(5, "Three");
  EXPECT_EQ(third.hub.SocketPath(), stale);
}

// The hub may hold only 4096 bytes of output here, and the client asks for a small receive buffer,
// so unread frames soon pass the limit. The 2000 rounds are only a bound that makes a hub which
// never drops the viewer fail instead of looping for ever.
TEST(ConsoleHub, ViewerThatNeverReadsIsLetGoWithANote) {
  Scratch s;
  Hub h(s.path, 4096);
  h.hub.Start(1, "Joe");
  const int fd = Attach(h.hub.SocketPath());
  int small = 1024;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Console console;
  bool dropped = false;
  for (int i = 0; i < 2000 && !dropped; ++i) {
    h.hub.KeyPressed();
    console.GotoXY(1, 1);
    // Fills 24 rows of 80, 1920 cells, with one letter that changes each round (A at 0, Z at 25, A
    // again at 26). Every frame thus differs from the last in all those cells and gives the hub
    // something to send.
    console.Write(std::string(80 * 24, char('A' + i % 26)));
    h.hub.Present(console);  // never blocks, whatever the viewer does
    for (const auto& n : h.hub.TakeNotes()) dropped = dropped || n.find("stopped reading") != std::string::npos;
  }
  EXPECT_TRUE(dropped);
  close(fd);
}

TEST(ConsoleHub, ViewerKeysJoinTheTerminalsWithExtendedKeysWhole) {
  Scratch s;
  Hub h(s.path);
  h.hub.Start(1, "Joe");
  const int fd = Attach(h.hub.SocketPath());
  const std::string keys = EncodeClientMessage(ClientMessageType::kKeys, "c\x1b[21~");  // c, F10
  ASSERT_EQ(send(fd, keys.data(), keys.size(), 0), ssize_t(keys.size()));
  // This F10 is queued in the fake keyboard, while the viewer's arrives as the escape sequence
  // above. Both must come out as the same two bytes, 0x00 0x44.
  h.keys.Extended(0x44);  // the terminal's own F10 waits too
  std::string got;
  ASSERT_TRUE(ServeUntil(h.hub, [&] {
    while (h.hub.KeyPressed()) got += char(h.hub.ReadKey());
    // Five bytes are due: one for c and two for each F10.
    return got.size() >= 5;
  }));
  // Whichever came first, each extended key's two bytes stand together.
  EXPECT_EQ(got.size(), 5u);
  EXPECT_EQ(std::count(got.begin(), got.end(), 'c'), 1);
  // A zero byte opens an extended key, so the next byte must be 0x44 and is skipped by the inner
  // increment. If a zero stood last, got[5] would still be defined for a std::string and read as
  // zero, failing the check.
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] == '\0') {
      EXPECT_EQ(got[++i], '\x44') << i;
    }
  }
  close(fd);
}

TEST(ConsoleHub, AViewSeesThePictureAndAKeyFromItEndsIt) {
  Scratch s;
  Hub h(s.path);
  h.hub.Start(1, "Joe");
  const int fd = Attach(h.hub.SocketPath(), ClientMessageType::kView);
  Console console;
  console.Write("the picture");
  std::string got;
  // Does a whole step for the viewer: presents, collects what came, and tells whether the hub
  // closed the connection. Only 0 from recv means closed; -1 means nothing to read yet. After a
  // close recv keeps returning 0, so ServeUntil may ask again after its loop.
  const auto closed = [&] {
    h.hub.Present(console);
    char buf[8192];
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, size_t(n));
    return n == 0;
  };
  ASSERT_TRUE(ServeUntil(h.hub, [&] {
    // Called only to present and collect; its answer is not needed while the picture is awaited.
    closed();
    return got.find("the picture") != std::string::npos;
  })) << got;
  const std::string keys = EncodeClientMessage(ClientMessageType::kKeys, "C");
  ASSERT_EQ(send(fd, keys.data(), keys.size(), 0), ssize_t(keys.size()));
  EXPECT_TRUE(ServeUntil(h.hub, closed)) << "a view that sends keys is let go";
  EXPECT_FALSE(h.hub.KeyPressed()) << "and its key never reaches the door";
  close(fd);
}

TEST(ConsoleHub, StatusQueryAnswersOneLine) {
  Scratch s;
  Hub h(s.path);
  h.hub.Start(4, "Joe Caller");
  h.hub.Set(Activity::kPaging, "help");
  const int fd = ConnectConsole(h.hub.SocketPath());
  const std::string hello = EncodeClientMessage(ClientMessageType::kStatus, "1");
  ASSERT_EQ(send(fd, hello.data(), hello.size(), 0), ssize_t(hello.size()));
  std::string got;
  ASSERT_TRUE(ServeUntil(h.hub, [&] {
    char buf[512];
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, size_t(n));
    return n == 0;  // answered, then closed
  }));
  const StatusAnswer answer = ReadStatusAnswer(got);
  ASSERT_EQ(answer.is, StatusAnswer::Is::kLine) << Transcript(got);
  const auto st = DecodeStatusLine(answer.text);
  ASSERT_TRUE(st) << answer.text;
  EXPECT_EQ(st->node, "4");
  EXPECT_EQ(st->user, "Joe Caller");
  EXPECT_EQ(st->activity, "paging since 21:07:00: help");
  close(fd);
}

// A follower of the status line is told it at once, then only when it
// changes, and no more often than the bound: a burst of changes comes as
// the last of them once the bound's moment is over.
TEST(ConsoleHub, StatusFollowerIsToldOnChangeOnly) {
  Scratch s;
  Hub h(s.path);
  h.hub.Start(4, "Joe Caller");
  const int fd = Attach(h.hub.SocketPath(), ClientMessageType::kUpdates);
  std::string got;
  struct Lines : DoorMessageSink {
    void Screen(std::string_view) override {}
    void Status(std::string_view line) override { activities.push_back(DecodeStatusLine(line)->activity); }
    std::vector<std::string> activities;
  } lines;
  DoorMessageDecoder decoder(lines);
  const auto read = [&] {
    char buf[512];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;) decoder.Feed(std::string_view(buf, size_t(n)));
  };
  const auto told = [&](std::size_t n) {
    return ServeUntil(h.hub, [&] {
      read();
      return lines.activities.size() >= n;
    });
  };
  ASSERT_TRUE(told(1));
  EXPECT_EQ(lines.activities.back(), "running");
  // Nothing changes: nothing is sent, and the door is not woken for it.
  h.clock.now_ms += 5000;
  for (int i = 0; i < 5; ++i) h.hub.ServeSockets();
  pollfd p{h.hub.SocketsFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 200), 0) << "an unchanged status wakes nobody";
  read();
  EXPECT_EQ(lines.activities.size(), 1u);
  h.hub.Set(Activity::kPaging, "help");
  ASSERT_TRUE(told(2));
  EXPECT_EQ(lines.activities.back(), "paging since 21:07:05: help");
  // Two more changes at once: held back, then only the last goes.
  h.hub.Set(Activity::kChat);
  h.hub.Set(Activity::kEditor);
  for (int i = 0; i < 5; ++i) h.hub.ServeSockets();
  read();
  EXPECT_EQ(lines.activities.size(), 2u) << "told again moments after the last";
  h.clock.now_ms += 100;
  ASSERT_TRUE(told(3));
  EXPECT_EQ(lines.activities.back(), "in the editor");
  EXPECT_FALSE(ServeUntil(h.hub, [&] {
    read();
    return lines.activities.size() > 3;
  }));
  // A viewer coming is a change of the line too.
  const int viewer = Attach(h.hub.SocketPath(), ClientMessageType::kView);
  h.clock.now_ms += 100;
  ASSERT_TRUE(told(4));
  close(viewer);
  close(fd);
}

// Everything the door sends `fd` until it closes, serving the hub meanwhile.
std::string ReadToClose(ConsoleHub& hub, int fd) {
  std::string got;
  ServeUntil(hub, [&] {
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, size_t(n));
    return n == 0;
  });
  return got;
}

// Whatever its kind, a hello of a version the door does not speak gets one
// message naming the door's version, then the door closes, taking nothing.
TEST(ConsoleHub, AnUnknownVersionGetsTheDoorsVersionThenGoodbye) {
  for (const auto kind : {ClientMessageType::kAttach, ClientMessageType::kView, ClientMessageType::kStatus,
                          ClientMessageType::kUpdates}) {
    SCOPED_TRACE(char(kind));
    Scratch s;
    Hub h(s.path);
    h.hub.Start(1, "Joe");
    const int fd = ConnectConsole(h.hub.SocketPath());
    const std::string hello = EncodeClientMessage(kind, "9") + EncodeClientMessage(ClientMessageType::kKeys, "C");
    ASSERT_EQ(send(fd, hello.data(), hello.size(), 0), ssize_t(hello.size()));
    Console console;
    console.Write("the picture");
    h.hub.Present(console);
    EXPECT_EQ(Transcript(ReadToClose(h.hub, fd)), "<version 1>");
    EXPECT_FALSE(h.hub.KeyPressed());
    close(fd);
  }
}

TEST(ConsoleHub, ViewersAreToldTheDoorEnds) {
  Scratch s;
  std::optional<Hub> h(std::in_place, s.path);
  h->hub.Start(1, "Joe");
  const int fd = Attach(h->hub.SocketPath());
  Console console;
  console.Write("the picture");
  std::string got;
  ASSERT_TRUE(ServeUntil(h->hub, [&] {
    h->hub.Present(console);
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, size_t(n));
    return Transcript(got).find("the picture") != std::string::npos;
  }));
  h.reset();
  for (;;) {
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  const std::string t = Transcript(got);
  EXPECT_NE(t.find("the picture"), std::string::npos) << t;
  EXPECT_TRUE(t.ends_with("<door ends>")) << t;
  close(fd);
}

// The lent terminal's relay: what the door sent the raw client until
// `want` is among it, serving the relay meanwhile (a second at most).
struct LentViewer {
  explicit LentViewer(Hub& h) : h(h) {
    h.hub.Start(1, "Joe");
    fd = Attach(h.hub.SocketPath());
  }
  ~LentViewer() {
    if (fd >= 0) close(fd);
  }
  // Sends `bytes`, then reads `count` key bytes from the door's keyboard.
  std::string Typed(const std::string& bytes, std::size_t count) {
    Send(bytes);
    std::string keys;
    ServeUntil(h.hub, [&] {
      while (h.hub.KeyPressed()) keys += char(h.hub.ReadKey());
      return keys.size() >= count;
    });
    return keys;
  }
  bool Receive(std::string_view want) {
    for (int i = 0; i < 100; ++i) {
      if (Transcript(got).find(want) != std::string::npos) return true;
      pollfd p[2] = {{h.hub.LentServiceFd(), POLLIN, 0}, {fd, POLLIN, 0}};
      poll(p, 2, 10);
      h.hub.ServeLent();
      char buf[4096];
      const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got.append(buf, std::size_t(n));
    }
    return Transcript(got).find(want) != std::string::npos;
  }
  // What the shell side reads from its terminal, served until it comes.
  std::string ShellReads(int terminal) {
    for (int i = 0; i < 100; ++i) {
      h.hub.ServeLent();
      pollfd p{terminal, POLLIN, 0};
      if (poll(&p, 1, 10) == 1) {
        char buf[256];
        const ssize_t n = read(terminal, buf, sizeof buf);
        return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
      }
    }
    return {};
  }
  void Send(const std::string& bytes) const { ASSERT_EQ(send(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
  Hub& h;
  int fd = -1;
  std::string got;
};

// The size starts as zeros, so a failed ioctl shows up as 0 rows and 0 columns in the comparisons.
winsize SizeOf(int terminal) {
  winsize ws{};
  ioctl(terminal, TIOCGWINSZ, &ws);
  return ws;
}

TEST(ConsoleHub, ShellRunsOnTheViewerWhoseKeyAskedForIt) {
  Scratch s;
  Hub h(s.path);
  LentViewer v(h);
  const std::string alt_j = v.Typed(EncodeWindowSize(30, 100) +
                                    EncodeClientMessage(ClientMessageType::kTerm, "xterm-256color") +
                                    EncodeClientMessage(ClientMessageType::kKeys, "\x1bj"), 2);
  EXPECT_EQ(alt_j, std::string("\0\x24", 2));

  const int terminal = h.hub.Suspend();
  ASSERT_GE(terminal, 0);
  EXPECT_EQ(h.display.suspends, 0) << "the door's own terminal keeps its picture";
  EXPECT_TRUE(isatty(terminal));
  EXPECT_EQ(h.hub.Suspend(), terminal) << "nested, the same terminal";
  EXPECT_GE(h.hub.LentServiceFd(), 0);
  EXPECT_EQ(h.hub.LentTerminalType(), "xterm-256color");
  EXPECT_EQ(SizeOf(terminal).ws_row, 30);
  EXPECT_EQ(SizeOf(terminal).ws_col, 100);

  h.hub.PrintLine("Shelling\xFA");
  EXPECT_TRUE(h.display.lines.empty());
  ASSERT_TRUE(v.Receive("<shell starts><note Shelling\u00b7>")) << Transcript(v.got);  // off the picture, a line
  ASSERT_EQ(write(terminal, "hello\n", 6), 6);
  EXPECT_TRUE(v.Receive("hello\r\n")) << Transcript(v.got);
  // Typed keys reach the shell raw; its terminal edits and echoes them.
  v.Send(EncodeClientMessage(ClientMessageType::kKeys, "ls\x1b[A\r"));
  EXPECT_EQ(v.ShellReads(terminal), "ls\x1b[A\n");
  EXPECT_TRUE(v.Receive("ls^[[A\r\n")) << Transcript(v.got);
  v.Send(EncodeWindowSize(40, 120));
  for (int i = 0; i < 100 && SizeOf(terminal).ws_row != 40; ++i) {
    pollfd p{h.hub.LentServiceFd(), POLLIN, 0};
    poll(&p, 1, 10);
    h.hub.ServeLent();
  }
  EXPECT_EQ(SizeOf(terminal).ws_row, 40);
  EXPECT_EQ(SizeOf(terminal).ws_col, 120);
  EXPECT_FALSE(h.hub.KeyPressed()) << "no key of the shell's reaches the door";

  h.hub.Resume();
  EXPECT_GE(h.hub.LentServiceFd(), 0) << "until the outer Resume";
  ASSERT_EQ(write(terminal, "bye\n", 4), 4);
  h.hub.Resume();
  EXPECT_EQ(h.hub.LentServiceFd(), -1);
  EXPECT_EQ(h.display.resumes, 0);
  Console console;
  console.Write("picture");
  h.hub.Present(console);
  ASSERT_TRUE(ServeUntil(h.hub, [&] {
    char buf[4096];
    const ssize_t n = recv(v.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) v.got.append(buf, std::size_t(n));
    return Transcript(v.got).find("picture") != std::string::npos;
  }));
  // The shell's last words, then back on the door's screen, drawn whole.
  const std::string t = Transcript(v.got);
  const auto bye = t.find("bye\r\n"), back = t.find("<shell ended>"), clear = t.find("\x1b[2J", back);
  EXPECT_LT(bye, back) << t;
  EXPECT_NE(clear, std::string::npos) << t;
}

TEST(ConsoleHub, TheDoorsTerminalIsLentWhenTheLastKeyCameFromIt) {
  Scratch s;
  Hub h(s.path);
  LentViewer v(h);
  // The viewer's key is read first and the terminal's after it, so the later one decides whose
  // terminal is lent.
  ASSERT_EQ(v.Typed(EncodeClientMessage(ClientMessageType::kKeys, "a"), 1), "a");
  h.keys.Type("b");
  ASSERT_TRUE(h.hub.KeyPressed());
  EXPECT_EQ(h.hub.ReadKey(), 'b');
  // A mere marker for the fake display to hand back; it is compared and never used as a
  // descriptor.
  h.display.suspend_fd = 7;
  EXPECT_EQ(h.hub.Suspend(), 7);
  EXPECT_EQ(h.hub.LentServiceFd(), -1);
  h.hub.PrintLine("on the terminal");
  EXPECT_EQ(h.display.lines.size(), 1u);
  h.hub.Resume();
  EXPECT_EQ(h.display.suspends, 1);
  EXPECT_EQ(h.display.resumes, 1);
}

TEST(ConsoleHub, AViewerWhoLeavesHangsUpTheShellOnItsTerminal) {
  Scratch s;
  Hub h(s.path);
  LentViewer v(h);
  ASSERT_EQ(v.Typed(EncodeClientMessage(ClientMessageType::kKeys, "x"), 1), "x");
  const int terminal = h.hub.Suspend();
  ASSERT_GE(terminal, 0);
  close(v.fd);
  // Keeps the destructor from closing the number a second time, when it might already belong to
  // another descriptor.
  v.fd = -1;
  pollfd p{terminal, POLLIN, 0};
  // poll reports POLLHUP without being asked for it. ServeLent has to run in the loop, since it is
  // there that the hub finds the viewer gone and lets go of its end of the terminal.
  for (int i = 0; i < 100 && !(p.revents & POLLHUP); ++i) {
    h.hub.ServeLent();
    poll(&p, 1, 10);
  }
  EXPECT_TRUE(p.revents & POLLHUP) << "the shell sees its terminal hang up";
  h.hub.Resume();
  EXPECT_EQ(h.hub.LentServiceFd(), -1);
}

}  // namespace
}  // namespace parlance

namespace parlance {
namespace {

// A terminal whose other end has gone: its descriptor stays "ready".
struct HungUpKeyboard : Keyboard {
  // The read end of a pipe whose write end is closed polls as hung up for ever, while KeyPressed
  // reports no key.
  HungUpKeyboard() {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    close(p[1]);
    fd = p[0];
  }
  ~HungUpKeyboard() override { close(fd); }
  bool KeyPressed() override { return false; }
  uint8_t ReadKey() override { return 0; }
  int Fd() const override { return fd; }
  int fd;
};

TEST(ConsoleHub, HungUpTerminalStopsWakingTheDoor) {
  HungUpKeyboard keys;
  FakeDisplay display;
  FakeClock clock;
  // Start is not called, so no viewer or socket can be what makes the hub's descriptor ready.
  ConsoleHub hub(display, keys, clock, ConsoleSetup{});
  pollfd p{hub.Fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 1);  // woken by the hang-up, once
  // Here the hub meets a ready descriptor that yields no key, and must stop watching it. Otherwise
  // every later wait would return at once and the door would spin.
  EXPECT_FALSE(hub.KeyPressed());
  p.revents = 0;
  EXPECT_EQ(poll(&p, 1, 0), 0);  // and never again
}

// Viewers who saw the same pictures get the same bytes, rendered once for
// them all; one who comes later is drawn whole, and shares with them once
// its terminal shows what theirs do.
TEST(ConsoleHub, ViewersWhoSawTheSamePictureShareOneRendering) {
  Scratch s;
  Hub h(s.path);
  h.hub.Start(1, "Joe");
  std::vector<int> fds;
  for (int i = 0; i < 5; ++i) fds.push_back(Attach(h.hub.SocketPath(), ClientMessageType::kView));
  ASSERT_TRUE(ServeUntil(h.hub, [&] { return h.hub.Viewers() == 5; }));
  std::vector<std::string> got(fds.size() + 1);
  const auto read_all = [&] {
    for (std::size_t v = 0; v < fds.size(); ++v) {
      char buf[8192];
      for (ssize_t n; (n = recv(fds[v], buf, sizeof buf, MSG_DONTWAIT)) > 0;) got[v].append(buf, std::size_t(n));
    }
  };
  Console console;
  const struct {
    const char* text;
    int late_viewers;
    uint64_t renders;  // in all, after it
  } steps[] = {{"one", 0, 1}, {"two\r\n", 0, 2}, {"three", 1, 4}, {"four", 1, 5}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.text);
    if (step.late_viewers && fds.size() == 5) {
      fds.push_back(Attach(h.hub.SocketPath(), ClientMessageType::kView));
      ASSERT_TRUE(ServeUntil(h.hub, [&] { return h.hub.Viewers() == 6; }));
    }
    for (auto& g : got) g.clear();
    console.Write(step.text);
    h.hub.Present(console);
    EXPECT_EQ(h.hub.Renders(), step.renders);
    const std::string last = std::string(step.text).substr(0, 3);
    ASSERT_TRUE(ServeUntil(h.hub, [&] {
      read_all();
      return std::all_of(got.begin(), got.begin() + 5, [&](const std::string& g) { return g.find(last) != std::string::npos; });
    }));
    for (int v = 1; v < 5; ++v) EXPECT_EQ(got[v], got[0]) << v;
  }
  for (int fd : fds) close(fd);
}

// The terminal's room wakes the door's waits while a picture waits for it,
// once: the hub sends the rest on the spot, so a wait that only looks for
// keys (a write to a full line) does not wake on it again and again.
TEST(ConsoleHub, TheTerminalsRoomWakesOnceForTheWaitingPicture) {
  Scratch s;
  Hub h(s.path);
  h.hub.Start(1, "Joe");
  int room[2];
  ASSERT_EQ(pipe(room), 0);  // a pipe's write end: room at once
  h.display.pending_fd = room[1];
  Console console;
  h.hub.Present(console);
  pollfd p{h.hub.Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1) << "the room wakes a key wait";
  EXPECT_FALSE(h.hub.KeyPressed());
  EXPECT_EQ(h.display.sends, 1);
  EXPECT_TRUE(h.hub.ServeSockets()) << "a picture is due";
  EXPECT_EQ(poll(&p, 1, 0), 0) << "and nothing wakes it again";
  close(room[0]);
  close(room[1]);
}

}  // namespace
}  // namespace parlance
