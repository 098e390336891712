// Finding the running doors and asking each for its status, all at once.
#include "console/doors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

#include "console_protocol/console_path.h"

namespace parlance::console {

namespace {

// All sockets share this time; it is not given to each one anew.
constexpr int kQueryMs = 1000;
// An answer this long that still cannot be read as a line is given up. With reads of at most 512
// bytes, that takes at least eight of them.
constexpr std::size_t kLongestLine = 4096;

// A query is open while fd is 0 or more and over once it is -1; the wait loop goes by that alone.
struct Query {
  int fd = -1;
  std::string got;  // the door's bytes so far
  std::string line;
  std::string why;  // why no line came, when none did
  bool other_version = false;  // a door, of another version: always said
};

// Closing sets fd to -1, so a second call cannot close a descriptor number that has since been
// reused. The first reason given stays.
void Finish(Query& q, std::string why = {}) {
  if (q.fd >= 0) close(q.fd);
  q.fd = -1;
  if (q.why.empty()) q.why = std::move(why);
}

// Every socket is asked before any answer is waited for, so sockets that
// never answer cost one timeout together, not one each.
std::vector<Query> QueryAll(const std::vector<std::string>& paths, int timeout_ms) {
  const std::string hello = EncodeClientMessage(ClientMessageType::kStatus, kProtocolVersion);
  // Sized once and never grown: the pointers in `waiting` stay valid, and answer i belongs to path
  // i, which FindDoors relies on.
  std::vector<Query> qs(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    qs[i].fd = ConnectConsole(paths[i]);
    if (qs[i].fd < 0) qs[i].why = strerror(errno);
    else if (send(qs[i].fd, hello.data(), hello.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(hello.size()))
      Finish(qs[i], "it closed the connection");
  }
  // A fixed end on the steady clock: neither a door that sends byte by byte nor a change of the
  // system's time makes the wait longer.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Both lists are built again on each pass, in step, so fds[i] is always the socket of
    // *waiting[i] and finished queries drop out.
    std::vector<pollfd> fds;
    std::vector<Query*> waiting;
    for (Query& q : qs) {
      if (q.fd < 0) continue;
      fds.push_back({q.fd, POLLIN, 0});
      waiting.push_back(&q);
    }
    // The cast cuts off fractions, so less than a millisecond left counts as 0 and ends the loop.
    // Poll thus never gets a negative timeout, which would wait without end.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (fds.empty() || left.count() <= 0) break;
    // After EINTR every revents is still 0, so the pass below does nothing and the time left is
    // worked out again.
    if (poll(fds.data(), fds.size(), int(left.count())) < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A hang-up or error shows here too, though only POLLIN was asked for; recv then tells which
      // it is.
      if (!fds[i].revents) continue;
      Query& q = *waiting[i];
      char buf[512];
      const ssize_t n = recv(q.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        Finish(q, "it closed the connection");
        continue;
      }
      q.got.append(buf, size_t(n));
      // The whole of what has come so far is read again, since an answer may arrive in pieces. One
      // that is still incomplete leaves the query open for the next pass.
      const StatusAnswer answer = ReadStatusAnswer(q.got);
      if (answer.is == StatusAnswer::Is::kLine) {
        q.line = answer.text;
        Finish(q);
      } else if (answer.is == StatusAnswer::Is::kOtherVersion) {
        q.other_version = true;
        Finish(q, "it speaks console protocol version " + answer.text + ", this program version " +
                      std::string(kProtocolVersion));
      } else if (answer.is == StatusAnswer::Is::kNotADoor || q.got.size() >= kLongestLine) {
        Finish(q, "its answer is not a door's");
      }
    }
  }
  for (Query& q : qs) Finish(q, "no answer within a second");
  return qs;
}

std::optional<StatusLine> Decoded(const Query& q) { return DecodeStatusLine(q.line); }

// Unset, empty and "none" all come back as an empty string, so callers need one test only.
std::string ConsoleSetting() {
  const char* s = std::getenv("PARLANCE_CONSOLE");
  return s && *s && std::string_view(s) != "none" ? s : "";
}

}  // namespace

std::vector<std::string> Folders() {
  std::vector<std::string> folders =
      ConsoleDirectories(std::getenv("XDG_RUNTIME_DIR"), getuid(), std::getenv("PARLANCE_TMPDIR"));
  if (const std::string named = ConsoleSetting(); !named.empty()) {
    const std::size_t slash = named.rfind('/');
    // "/run/x/a.sock" gives "/run/x" and a bare "a.sock" gives "."; "/a.sock" needs its own case,
    // as cutting at slash 0 would leave nothing.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : named.substr(0, slash);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  return folders;
}

Found FindDoors(const std::vector<std::string>& sockets) {
  Found found;
  // The set asks a socket named twice only once, and its sorting gives the doors their order,
  // whatever order the user typed.
  std::set<std::string> paths(sockets.begin(), sockets.end());
  if (sockets.empty()) {
    for (const std::string& dir : Folders()) {
      if (const auto why =
              ConsoleFolderProblem(dir, std::getenv("XDG_RUNTIME_DIR"), getuid(), std::getenv("PARLANCE_TMPDIR"))) {
        found.problems.push_back("not looking in " + dir + ": " + *why);
        continue;
      }
      DIR* d = opendir(dir.c_str());
      if (!d) {
        // A folder that is not there holds no door; any other failure is
        // said, or a door there would pass for none.
        if (errno != ENOENT) found.problems.push_back("cannot read " + dir + ": " + strerror(errno));
        continue;
      }
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // A name must have something before ".sock". The name ending in "~" that a door binds
        // before it listens does not match, so a half-ready socket is not asked.
        if (name.size() > 5 && name.ends_with(".sock")) paths.insert(dir + (dir.ends_with('/') ? "" : "/") + name);
      }
      closedir(d);
    }
    // Added by itself because its name need not end in ".sock", which the scan above insists on.
    if (const std::string named = ConsoleSetting(); !named.empty()) paths.insert(named);
  }
  const std::vector<std::string> ordered(paths.begin(), paths.end());
  const std::vector<Query> answers = QueryAll(ordered, kQueryMs);
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    // In a scan, a socket that gives no status is passed over in silence, unless a door of another
    // version answered there; a socket the user named is always accounted for.
    if (auto s = Decoded(answers[i])) found.doors.push_back(*s);
    else if (!sockets.empty() || answers[i].other_version)
      found.problems.push_back("no door answers at " + ordered[i] + ": " +
                               (answers[i].why.empty() ? "its answer is not a door's" : answers[i].why));
  }
  return found;
}

std::string DescribeDoor(const StatusLine& d) {
  std::string line = "node " + d.node + "  " + d.socket + "  " + d.user + "  " + d.activity;
  line += d.viewers == 0 ? "  (nobody attached)" : "  (" + std::to_string(d.viewers) + " attached)";
  return line;
}

}  // namespace parlance::console
