// One poll() loop over everything a test talks to (the door's terminal, the
// caller's line, sockets, child processes), so that waiting on one side
// never lets another side's output pile up.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>

namespace e2e {

using Duration = std::chrono::milliseconds;
// Generous: the door answers in milliseconds, but sanitizer builds and a
// loaded machine running tests in parallel are slower.
constexpr Duration kTimeout{10000};

class Pump;

// Writes all of the bytes to a non-blocking descriptor, waiting while it is
// full; stops quietly when the other side has gone. Sockets are written with
// MSG_NOSIGNAL so a closed peer cannot kill the test with SIGPIPE.
void WriteAll(int fd, std::string_view bytes, bool socket = false);
// Appends what can be read now; false once the descriptor is at its end
// (end of file, EIO from a pty whose other side closed, a reset socket).
bool ReadAvailable(int fd, std::string& out, bool socket = false);

class Source {
 public:
  explicit Source(Pump& pump);
  virtual ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  // The descriptors to watch now; none once the source is finished.
  virtual void AddFds(std::vector<pollfd>& fds) = 0;
  virtual void Handle(const pollfd& ready) = 0;

 protected:
  Pump& pump_;
};

class Pump {
 public:
  // Reads whatever every source has for us until done() holds or the
  // timeout passes; true when done() held. Blocks in poll() in between.
  // `recheck` bounds each poll for conditions that no descriptor signals
  // (a port starting to listen); zero means only descriptors wake us.
  bool Until(const std::function<bool()>& done, Duration timeout = kTimeout,
             Duration recheck = Duration{0});

 private:
  friend class Source;
  std::vector<Source*> sources_;
};

}  // namespace e2e
