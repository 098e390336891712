// The console hub's test fixture: a scratch runtime folder, a hub on fakes
// for the terminal and the clock, a raw client attaching over the socket.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "console_hub/console_hub.h"
#include "console_protocol/console_path.h"
#include "tests/platform/door_transcript.h"
#include "tests/fakes/fakes.h"

namespace parlance {

using testing::FakeClock;
using testing::FakeDisplay;
using testing::FakeKeyboard;

struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/parlance-hub-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Scratch() { std::filesystem::remove_all(path); }
  std::string path;
};

struct Hub {
  explicit Hub(const std::string& runtime, std::size_t cap = std::size_t(1) << 20)
      : hub(display, keys, clock, Setup(runtime, cap)) {}
  static ConsoleSetup Setup(const std::string& runtime, std::size_t cap) {
    ConsoleSetup s;
    s.runtime_dir = runtime;
    s.output_cap = cap;
    return s;
  }
  FakeDisplay display;
  FakeKeyboard keys;
  FakeClock clock;
  ConsoleHub hub;
};

// Serves the hub until `done` or a second has passed (the hub never blocks).
template <class F>
inline bool ServeUntil(ConsoleHub& hub, F done) {
  for (int i = 0; i < 100 && !done(); ++i) {
    pollfd p{hub.Fd(), POLLIN, 0};
    poll(&p, 1, 10);
    hub.KeyPressed();
  }
  return done();
}

inline int Attach(const std::string& path, ClientMessageType kind = ClientMessageType::kAttach) {
  const int fd = ConnectConsole(path);
  const std::string hello = EncodeClientMessage(kind, "1");
  EXPECT_EQ(send(fd, hello.data(), hello.size(), 0), ssize_t(hello.size()));
  return fd;
}

}  // namespace parlance
