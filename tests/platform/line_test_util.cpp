// Loopback TCP connections and writes to a far end that never reads, for the
// line tests.
#include "tests/platform/line_test_util.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <stdexcept>
#include <thread>

namespace parlance::testing {

// Makes a TCP connection within one thread, since the kernel completes the connect from the listen
// backlog before accept is called, and times a write that nobody reads. Binding to port 0 lets the
// kernel pick a free port, which getsockname reads back. The receive buffer is set before
// connecting because TCP settles window scaling in the handshake.
std::pair<int, int> LoopbackTcpPair(int caller_rcvbuf) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), len) < 0 || listen(listener, 1) < 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) < 0)
    throw std::runtime_error("loopback listener");
  int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (caller_rcvbuf > 0)
    setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &caller_rcvbuf, sizeof caller_rcvbuf);
  if (connect(caller, reinterpret_cast<sockaddr*>(&addr), len) < 0)
    throw std::runtime_error("loopback connect");
  int door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (door < 0) throw std::runtime_error("loopback accept");
  return {door, caller};
}

StalledWrite WriteToNonReader(Port& port, int far_fd, bool terminate) {
  const std::string block(8 * 1024 * 1024, 'z');
  std::thread signaller;
  if (terminate) {
    signaller = std::thread([far_fd] {
      pollfd p{far_fd, POLLIN, 0};
      // Polls without reading, so the line stays full; the signal goes out even if the wait times
      // out.
      poll(&p, 1, kWaitMs);
      kill(getpid(), SIGTERM);
    });
  }
  const int64_t start = LineNowMs();
  port.Transmit(block);
  port.FlushOutput();
  // Braced initialisers run left to right, so the time is taken before Carrier is asked.
  StalledWrite result{LineNowMs() - start, port.Carrier()};
  if (signaller.joinable()) signaller.join();
  return result;
}

}  // namespace parlance::testing
