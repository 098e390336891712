// The write loop behind WriteAll and SendAll.
#include "fdio/fdio.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace parlance {
namespace {

// Each turn hands op what is still unsent and drops the n bytes it took: 10 bytes with 4 taken
// leave 6 for the next call. Empty input succeeds without op being called.
template <class Op>
bool Loop(std::string_view bytes, Op op) {
  while (!bytes.empty()) {
    const ssize_t n = op(bytes);
    // The same bytes are offered again, since an interrupted call took none.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  return Loop(bytes, [fd](std::string_view b) { return ::write(fd, b.data(), b.size()); });
}

bool SendAll(int fd, std::string_view bytes) {
  return Loop(bytes, [fd](std::string_view b) { return ::send(fd, b.data(), b.size(), MSG_NOSIGNAL); });
}

}  // namespace parlance
