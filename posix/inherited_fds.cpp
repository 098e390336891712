// Lists the open descriptors from /proc/self/fd, or by asking each one when
// /proc is not mounted.
#include "posix/inherited_fds.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>

namespace parlance {

// Takes the numeric names in /proc/self/fd, sorted because readdir promises no order; if that
// cannot be opened, probes each number upwards with fcntl.
std::vector<int> OpenDescriptors() {
  std::vector<int> fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    const int own = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
      char* end = nullptr;
      const long fd = std::strtol(e->d_name, &end, 10);
      // Skips "." and "..", and the descriptor opendir opened for this very listing.
      if (end != e->d_name && *end == '\0' && fd != own) fds.push_back(int(fd));
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
  }
  rlimit lim{};
  // An unlimited or unreadable limit means 1024 probes; a finite one is capped at 65536.
  const rlim_t top = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY
                         ? std::min<rlim_t>(lim.rlim_cur, 65536)
                         : 1024;
  for (int fd = 0; rlim_t(fd) < top; ++fd)
    if (fcntl(fd, F_GETFD) >= 0) fds.push_back(fd);
  return fds;
}

}  // namespace parlance
