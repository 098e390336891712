// The watch loop: the doors looked at again every second (sockets carry no
// news of a page unasked), the screen redrawn when they change, and the keys
// that pick a door: its node's number to attach, v and the number to view.
#include "console/watch.h"
#include "fdio/fdio.h"

#include <algorithm>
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

// What has been typed towards picking a door, and what became of it.
struct Picking {
  bool view = false;
  std::string number;
  std::string said;  // a line about the last pick that went nowhere
};

void Draw(const Found& found, bool ring, const Picking& pick) {
  std::string out = "\x1b[H\x1b[2J";
  out += "Parlance doors: a node's number attaches, v and the number views (read-only);\r\n";
  out += "any other key attaches to the paging door (or the only one), q quits\r\n\r\n";
  if (found.doors.empty()) out += found.problems.empty() ? "No door is running.\r\n" : "No door found.\r\n";
  for (const StatusLine& d : found.doors) {
    out += Paging(d) ? "\x1b[7m" : "";
    out += DescribeDoor(d);
    out += "\x1b[0m\r\n";
  }
  for (const std::string& p : found.problems) out += p + "\r\n";
  if (!pick.said.empty()) out += "\r\n" + pick.said + "\r\n";
  if (pick.view || !pick.number.empty()) out += std::string("\r\n") + (pick.view ? "view" : "attach") + " node " + pick.number;
  if (ring) out += '\a';
  WriteAll(STDOUT_FILENO, out);
}

const StatusLine* Target(const std::vector<StatusLine>& doors) {
  for (const StatusLine& d : doors) {
    if (Paging(d)) return &d;
  }
  return doors.size() == 1 ? &doors.front() : nullptr;
}

// The door a key picks, once it is plain which; nullptr while more digits
// may follow or when the key picked none (then `pick.said` tells why).
const StatusLine* Pick(char key, const std::vector<StatusLine>& doors, Picking& pick) {
  pick.said.clear();
  const bool digit = key >= '0' && key <= '9';
  if ((key == 'v' || key == 'V') && !pick.view && pick.number.empty()) {
    pick.view = true;
    return nullptr;
  }
  if (key == '\x1b' || key == '\x7f' || key == '\b') {
    pick = {};
    return nullptr;
  }
  if (!digit && pick.number.empty()) {
    const StatusLine* d = Target(doors);
    if (!d) {
      pick.said = doors.empty() ? "No door is running." : "No door is paging: type a node's number.";
      pick.view = false;
    }
    return d;
  }
  if (digit) pick.number += key;
  std::vector<const StatusLine*> exact;
  bool longer = false;  // a node whose number goes on from what was typed
  for (const StatusLine& d : doors) {
    if (d.node == pick.number) exact.push_back(&d);
    else if (d.node.starts_with(pick.number)) longer = true;
  }
  if (digit && longer) return nullptr;  // wait for the next digit, or Enter
  if (exact.size() == 1) return exact.front();
  pick.said = exact.empty() ? "No door on node " + pick.number + "."
                            : "Several doors on node " + pick.number + ": attach one by its socket.";
  pick.number.clear();
  pick.view = false;
  return nullptr;
}

}  // namespace

int Watch(const std::vector<std::string>& sockets) {
  const int signals = SignalPipe();
  RawTerminal raw(STDIN_FILENO);
  WriteAll(STDOUT_FILENO, "\x1b[?1049h");
  std::set<std::string> paging;  // sockets of the doors seen paging
  Found shown;
  Picking pick;
  bool first = true;
  for (;;) {
    Found found = FindDoors(sockets);
    bool ring = false;
    std::set<std::string> now;
    for (const StatusLine& d : found.doors) {
      if (!Paging(d)) continue;
      now.insert(d.socket);
      ring = ring || !paging.count(d.socket);
    }
    paging = now;
    const bool changed = first || found.problems != shown.problems || found.doors.size() != shown.doors.size() ||
                         !std::equal(found.doors.begin(), found.doors.end(), shown.doors.begin(), [](auto& a, auto& b) {
                           return a.socket == b.socket && a.activity == b.activity && a.viewers == b.viewers &&
                                  a.user == b.user && a.node == b.node;
                         });
    if (changed) Draw(found, ring, pick);
    shown = found;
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
      const StatusLine* d = Pick(key, found.doors, pick);
      if (d) {
        Attach(d->socket, pick.view ? Mode::kView : Mode::kAttach);
        // Attach handed the screen back: the list goes on its own again, so
        // that q leaves the terminal as watch found it.
        WriteAll(STDOUT_FILENO, "\x1b[?1049h");
        pick = {};
      }
      first = true;
    }
  }
  WriteAll(STDOUT_FILENO, "\x1b[0m\x1b[?1049l");
  return 0;
}

}  // namespace parlance::console
