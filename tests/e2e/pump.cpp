// The poll() loop behind every wait of the end-to-end tests.
#include "tests/e2e/pump.h"

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

// Waits for a condition while serving every registered source, with helpers that write and read
// non-blocking descriptors. A source joins its pump's list on construction and leaves it on
// destruction, so the pump must outlive it. Until tests the condition, gathers the descriptors
// afresh, polls, hands each ready one to its owner and tests again.
void WriteAll(int fd, std::string_view bytes, bool socket) {
  while (!bytes.empty()) {
    ssize_t n = socket ? send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) : write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, static_cast<int>(kTimeout.count()));
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

bool ReadAvailable(int fd, std::string& out, bool socket) {
  char buf[4096];
  for (;;) {
    ssize_t n = socket ? recv(fd, buf, sizeof buf, 0) : read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // Only EAGAIN means more may come; end of file and other errors both count as the end.
      return n < 0 && errno == EAGAIN;
    }
  }
}

Source::Source(Pump& pump) : pump_(pump) { pump_.sources_.push_back(this); }

Source::~Source() { std::erase(pump_.sources_, this); }

bool Pump::Until(const std::function<bool()>& done, Duration timeout, Duration recheck) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    auto left = std::chrono::duration_cast<Duration>(deadline - std::chrono::steady_clock::now());
    if (left <= Duration{0}) return false;
    if (recheck > Duration{0}) left = std::min(left, recheck);

    std::vector<pollfd> fds;
    std::vector<Source*> owners;
    for (Source* s : sources_) {
      s->AddFds(fds);
      // Fills only the new slots: two descriptors from A and one from B give A, A, B, matching fds
      // by index.
      owners.resize(fds.size(), s);
    }
    // Nothing left that could change what done() sees.
    if (fds.empty() && recheck == Duration{0}) return done();

    // left is cut to whole milliseconds; the extra one avoids waking just short of the deadline.
    int n = poll(fds.data(), fds.size(), static_cast<int>(left.count()) + 1);
    if (n < 0 && errno != EINTR) return done();
    for (std::size_t i = 0; n > 0 && i < fds.size(); ++i) {
      if (fds[i].revents != 0) owners[i]->Handle(fds[i]);
    }
  }
}

}  // namespace e2e
