// Console socket paths and the folder checks.
#include "console_protocol/console_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace parlance {

std::string ConsoleDirectory(const char* xdg, uid_t uid, const char* tmp) {
  if (xdg && *xdg) return std::string(xdg) + "/parlance";
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/parlance-" + std::to_string(uid);
}

std::vector<std::string> ConsoleDirectories(const char* xdg, uid_t uid, const char* tmp) {
  std::vector<std::string> dirs = {ConsoleDirectory(xdg, uid, tmp)};
  if (std::string fallback = ConsoleDirectory(nullptr, uid, tmp); fallback != dirs.front())
    dirs.push_back(std::move(fallback));
  return dirs;
}

std::string DefaultConsolePath(const std::string& dir, uint16_t node) {
  return dir + "/node" + std::to_string(node) + ".sock";
}

std::optional<std::string> PrepareConsoleDirectory(const std::string& dir, uid_t uid) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot create " + dir + ": " + strerror(errno);
  return CheckConsoleDirectory(dir, uid);
}

std::optional<std::string> CheckConsoleDirectory(const std::string& dir, uid_t uid) {
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) return "cannot look at " + dir + ": " + strerror(errno);
  if (S_ISLNK(st.st_mode)) return dir + " is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
  if (st.st_uid != uid) return dir + " belongs to another user";
  if (st.st_mode & 077) return dir + " is open to other users (it must be mode 0700)";
  return std::nullopt;
}

std::optional<std::string> ConsoleFolderProblem(const std::string& dir, const char* xdg, uid_t uid,
                                                const char* tmp) {
  const std::vector<std::string> ours = ConsoleDirectories(xdg, uid, tmp);
  if (std::find(ours.begin(), ours.end(), dir) == ours.end()) return std::nullopt;
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) return std::nullopt;  // missing, or for reading it to say
  if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return std::nullopt;
  return CheckConsoleDirectory(dir, uid);
}

int ConnectConsole(const std::string& path, bool nonblocking) {
  sockaddr_un addr{};
  // A path exactly as long as sun_path is refused too, because the copy below includes the
  // terminating NUL.
  if (path.size() >= sizeof(addr.sun_path)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    // close may overwrite errno, and callers need the reason connect failed.
    const int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

bool ConsoleAnswers(const std::string& path) {
  const int fd = ConnectConsole(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace parlance
