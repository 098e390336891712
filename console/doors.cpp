// Finding the running doors and asking each for its status.
#include "console/doors.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console_protocol/console_path.h"

namespace parlance::console {

namespace {
constexpr int kQueryMs = 1000;
constexpr std::size_t kLongestLine = 4096;
}  // namespace

std::string Folder() { return ConsoleDirectory(std::getenv("XDG_RUNTIME_DIR"), getuid()); }

std::optional<StatusLine> QueryDoor(const std::string& path, int timeout_ms) {
  const int fd = ConnectConsole(path);
  if (fd < 0) return std::nullopt;
  const std::string hello = EncodeClientMessage(ClientMessageType::kStatus, "1");
  std::string line;
  if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) == ssize_t(hello.size())) {
    while (line.find('\n') == std::string::npos && line.size() < kLongestLine) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0) break;
      char buf[512];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      line.append(buf, size_t(n));
    }
  }
  close(fd);
  return DecodeStatusLine(line.substr(0, line.find('\n')));
}

std::vector<StatusLine> RunningDoors() {
  std::vector<std::string> paths;
  const std::string dir = Folder();
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 5 && name.ends_with(".sock")) paths.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  std::sort(paths.begin(), paths.end());
  std::vector<StatusLine> doors;
  for (const std::string& p : paths) {
    if (auto s = QueryDoor(p, kQueryMs)) doors.push_back(*s);
  }
  return doors;
}

std::string DescribeDoor(const StatusLine& d) {
  std::string line = "node " + d.node + "  " + d.socket + "  " + d.user + "  " + d.activity;
  line += d.viewers == 0 ? "  (nobody attached)" : "  (" + std::to_string(d.viewers) + " attached)";
  return line;
}

}  // namespace parlance::console
