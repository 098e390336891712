// The watch loop: the doors looked at again every second (sockets carry no
// news of a page unasked), the screen redrawn when they change.
#include "console/watch.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <set>
#include <unistd.h>

#include "console/attach.h"
#include "console/doors.h"
#include "console/raw_terminal.h"

namespace parlance::console {
namespace {

constexpr int kLookAgainMs = 1000;

bool Paging(const StatusLine& d) { return d.activity.starts_with("paging"); }

void Put(std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = write(STDOUT_FILENO, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(size_t(n));
  }
}

void Draw(const std::vector<StatusLine>& doors, bool ring) {
  std::string out = "\x1b[H\x1b[2J";
  out += "Parlance doors: a key attaches to the paging door (or the only one), q quits\r\n\r\n";
  if (doors.empty()) out += "No door is running.\r\n";
  for (const StatusLine& d : doors) {
    out += Paging(d) ? "\x1b[7m" : "";
    out += DescribeDoor(d);
    out += "\x1b[0m\r\n";
  }
  if (ring) out += '\a';
  Put(out);
}

const StatusLine* Target(const std::vector<StatusLine>& doors) {
  for (const StatusLine& d : doors) {
    if (Paging(d)) return &d;
  }
  return doors.size() == 1 ? &doors.front() : nullptr;
}

}  // namespace

int Watch() {
  const int signals = SignalPipe();
  RawTerminal raw(STDIN_FILENO);
  Put("\x1b[?1049h");
  std::set<std::string> paging;  // sockets of the doors seen paging
  std::vector<StatusLine> shown;
  bool first = true;
  for (;;) {
    std::vector<StatusLine> doors = RunningDoors();
    bool ring = false;
    std::set<std::string> now;
    for (const StatusLine& d : doors) {
      if (!Paging(d)) continue;
      now.insert(d.socket);
      ring = ring || !paging.count(d.socket);
    }
    paging = now;
    const bool changed = first || doors.size() != shown.size() ||
                         !std::equal(doors.begin(), doors.end(), shown.begin(), [](auto& a, auto& b) {
                           return a.socket == b.socket && a.activity == b.activity && a.viewers == b.viewers &&
                                  a.user == b.user;
                         });
    if (changed) Draw(doors, ring);
    shown = doors;
    first = false;

    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(fds, 2, kLookAgainMs) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      unsigned char sig = 0;
      bool end = false;
      while (read(signals, &sig, 1) == 1) end = end || sig != SIGWINCH;
      if (end) break;
      first = true;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char key = 0;
      if (read(STDIN_FILENO, &key, 1) <= 0 || key == 'q' || key == 'Q') break;
      if (const StatusLine* d = Target(doors)) {
        Attach(d->socket);
        first = true;
      }
    }
  }
  Put("\x1b[0m\x1b[?1049l");
  return 0;
}

}  // namespace parlance::console
