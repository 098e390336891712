// The console hub under abuse: a viewer that types without pause, silent
// connections, a door out of descriptors, and a dropped viewer's note
// reaching the viewers left.
#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "tests/platform/console_hub_fixture.h"
#include "windows/console.h"

namespace parlance {
namespace {

bool Readable(int fd, int timeout_ms = 0) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1;
}

// What the peer did to a client's connection: closed it, or left it open.
bool ClosedByDoor(int fd) {
  char c;
  return recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

std::string Drain(int fd) {
  std::string got;
  char buf[65536];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, size_t(n));
  return got;
}

TEST(ConsoleHubBounds, FloodingViewerWaitsInItsSocketNotInTheDoor) {
  Scratch s;
  Hub h(s.path);
  h.hub.Start(1, "Joe");
  const int fd = Attach(h.hub.SocketPath());
  const int view = Attach(h.hub.SocketPath(), ClientMessageType::kView);
  const std::string frame = EncodeClientMessage(ClientMessageType::kKeys, std::string(255, 'y'));
  std::size_t sent = 0, at = 0;
  auto flood = [&] {
    for (;;) {
      const ssize_t n = send(fd, frame.data() + at, frame.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += std::size_t(n);
      at = (at + std::size_t(n)) % frame.size();
    }
  };
  // The door serves its sockets again and again and takes no key.
  for (int round = 0; round < 300; ++round) {
    flood();
    h.hub.KeyPressed();
  }
  // A view sends no keys: it is read while the viewers' keys wait (its new
  // size repaints it).
  Console console;
  h.hub.Present(console);
  Drain(view);
  const std::string size = EncodeWindowSize(30, 100);
  ASSERT_EQ(send(view, size.data(), size.size(), 0), ssize_t(size.size()));
  bool repainted = false;
  EXPECT_TRUE(ServeUntil(h.hub, [&] {
    h.hub.Present(console);
    repainted = repainted || !Drain(view).empty();  // nothing changed but its size
    return repainted;
  }));
  // What the door holds is its small queue plus one read; the rest stays
  // with the kernel's buffers (a few hundred kB), and the client blocks.
  std::size_t queued = 0;
  while (h.hub.Buffered() && queued <= 16 * 4096) {
    ASSERT_EQ(h.hub.ReadKey(), 'y');
    ++queued;
  }
  EXPECT_GT(queued, 0u);
  EXPECT_LE(queued, 2 * 4096u);
  EXPECT_LT(sent, std::size_t(2) << 20);
  // Once the keys are read the viewer's socket is read again.
  std::size_t later = 0;
  EXPECT_TRUE(ServeUntil(h.hub, [&] {
    while (h.hub.KeyPressed() && later < 3 * 4096) {
      h.hub.ReadKey();
      ++later;
    }
    return later >= 3 * 4096;
  }));
  close(fd);
  close(view);
}

TEST(ConsoleHubBounds, SilentConnectionsWaitFiveSecondsSixteenAtMost) {
  Scratch s;
  Hub h(s.path);
  h.hub.Start(1, "Joe");
  const int viewer = Attach(h.hub.SocketPath());
  std::vector<int> silent;
  for (int i = 0; i < 20; ++i) {
    silent.push_back(ConnectConsole(h.hub.SocketPath()));
    ASSERT_GE(silent.back(), 0);
    h.clock.now_ms += 100;
    h.hub.KeyPressed();
  }
  // Half a hello is no hello.
  const std::string hello = EncodeClientMessage(ClientMessageType::kAttach, "1");
  ASSERT_EQ(send(silent.back(), hello.data(), 1, 0), 1);
  h.hub.KeyPressed();
  // The oldest that waited went first.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ClosedByDoor(silent[i]), i < 4) << i;

  h.clock.now_ms += 3400;  // the first of the sixteen came 4.9 s ago
  h.hub.KeyPressed();
  for (int i = 4; i < 20; ++i) EXPECT_FALSE(ClosedByDoor(silent[i])) << i;
  h.clock.now_ms += 1700;  // the last came 5.1 s ago
  h.hub.KeyPressed();
  for (int i = 4; i < 20; ++i) EXPECT_TRUE(ClosedByDoor(silent[i])) << i;
  EXPECT_FALSE(ClosedByDoor(viewer));  // a viewer that said hello stays
  // Nothing left to wait for: the door is not woken again.
  EXPECT_FALSE(Readable(h.hub.Fd()));
  for (int fd : silent) close(fd);
  close(viewer);
}

// Every descriptor number the process may use is taken while it lives.
struct NoDescriptorsLeft {
  NoDescriptorsLeft() {
    getrlimit(RLIMIT_NOFILE, &saved);
    int highest = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
      while (dirent* e = readdir(d)) highest = std::max(highest, atoi(e->d_name));
      closedir(d);
    }
    rlimit low = saved;
    low.rlim_cur = rlim_t(highest + 1);
    setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  }
  ~NoDescriptorsLeft() {
    for (int fd : fillers) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
  }
  rlimit saved{};
  std::vector<int> fillers;
};

TEST(ConsoleHubBounds, OutOfDescriptorsConnectionsAreTurnedAwayWithoutSpinning) {
  Scratch s;
  Hub h(s.path);
  h.hub.Start(1, "Joe");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  strcpy(addr.sun_path, h.hub.SocketPath().c_str());
  std::vector<int> clients;
  for (int i = 0; i < 4; ++i) clients.push_back(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // Served once first: UBSan checks a virtual call's type through a pipe of
  // its own the first time it meets it, which it could not open below.
  h.hub.KeyPressed();
  {
    NoDescriptorsLeft none;
    ASSERT_LT(open("/dev/null", O_RDONLY), 0);
    for (int fd : clients) ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(Readable(h.hub.Fd()));
    for (int i = 0; i < 3; ++i) h.hub.KeyPressed();
    // The connections were taken and closed: the socket no longer wakes the door.
    EXPECT_FALSE(Readable(h.hub.Fd()));
  }
  for (int fd : clients) {
    EXPECT_TRUE(ClosedByDoor(fd));
    close(fd);
  }
  // With descriptors again, a viewer attaches as ever.
  const int viewer = Attach(h.hub.SocketPath());
  Console console;
  console.Write("back");
  std::string got;
  EXPECT_TRUE(ServeUntil(h.hub, [&] {
    h.hub.Present(console);
    got += Drain(viewer);
    return got.find("back") != std::string::npos;
  }));
  close(viewer);
}

TEST(ConsoleHubBounds, DroppedViewersNoteShowsToTheOthersAtOnceThenGoes) {
  Scratch s;
  Hub h(s.path, 4096);
  h.hub.Start(1, "Joe");
  const int reader = Attach(h.hub.SocketPath());
  const int stuck = Attach(h.hub.SocketPath());
  int small = 1024;
  setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Console console;
  std::string seen;
  bool dropped = false;
  for (int i = 0; i < 2000 && !dropped; ++i) {
    h.hub.KeyPressed();
    console.GotoXY(1, 1);
    console.Write(std::string(80 * 24, char('A' + i % 26)));
    h.hub.Present(console);
    seen += Drain(reader);
    for (const auto& n : h.hub.TakeNotes()) dropped = dropped || n.find("stopped reading") != std::string::npos;
  }
  ASSERT_TRUE(dropped);
  // The door is woken to draw it, though nothing else changed.
  EXPECT_TRUE(Readable(h.hub.Fd(), 1000));
  h.hub.KeyPressed();
  h.hub.Present(console);
  seen += Drain(reader);
  EXPECT_NE(seen.find("A console viewer that stopped reading was let go"), std::string::npos);

  h.clock.now_ms += 10001;
  h.hub.Present(console);
  const std::string after = Drain(reader);
  EXPECT_NE(after.find("\x1b[2J"), std::string::npos);  // drawn afresh without it
  EXPECT_EQ(after.find("stopped reading"), std::string::npos);
  close(reader);
  close(stuck);
}

// A note with no viewer to show it to (here: no console at all) asks for no
// wake-up: the door's waits must not find the hub readable for ever.
TEST(ConsoleHubBounds, ANoteWithNobodyToShowItWakesNothing) {
  FakeDisplay display;
  FakeKeyboard keys;
  FakeClock clock;
  ConsoleSetup setup;
  setup.socket = "none";
  setup.page_command = "/nonexistent/page-command";
  ConsoleHub hub(display, keys, clock, setup);
  hub.Start(1, "Joe");
  hub.Set(Activity::kPaging, "help");
  ASSERT_EQ(hub.TakeNotes().size(), 1u);
  EXPECT_FALSE(Readable(hub.Fd(), 50));
}

}  // namespace
}  // namespace parlance
