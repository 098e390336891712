// Making and reading the token.
#include "web_console/token.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlance::web {
namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kShortest = 32, kLongest = 256;

bool TokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string NewToken() {
  unsigned char bytes[kTokenBytes];
  std::size_t got = 0;
  // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes on
  // from what it already has.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};  // no randomness: no token, and the caller refuses to start
    got += std::size_t(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // High half first: byte 0xA7 gives "a7".
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  // Unlike a plain memset on a buffer about to go out of use, this clearing is not optimized away.
  explicit_bzero(bytes, sizeof bytes);
  return token;
}

std::variant<std::string, TokenError> ReadTokenFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOFOLLOW refuses a
  // path whose last part is a symbolic link.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return TokenError{"cannot open " + path + ": " + std::strerror(errno)};
  struct stat st{};
  std::string why;
  // The checks look at the open descriptor, not at the path again, so they judge the very file
  // that is read below. The first one that fails gives the reason, and nothing is read then.
  if (fstat(fd, &st) != 0) why = "cannot look at " + path + ": " + std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) why = path + " is not an ordinary file";
  else if (st.st_uid != geteuid()) why = path + " belongs to another user";
  else if (st.st_mode & 077) why = path + " is open to other users (it must be mode 0600)";
  std::string text;
  if (why.empty()) {
    // The spare 64 bytes leave room for blanks around the longest token, and let one of 257
    // characters show up as too long instead of being cut to fit.
    char buf[kLongest + 64];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) why = "cannot read " + path + ": " + std::strerror(errno);
    else text.assign(buf, std::size_t(n));
    explicit_bzero(buf, sizeof buf);
  }
  // Reached on success and on failure alike; the errno text is already in why, so close cannot
  // change it.
  close(fd);
  if (!why.empty()) return TokenError{why};
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
    text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  // Leading line breaks are not dropped, so they fail the TokenChar test below.
  text.erase(0, start);
  bool ok = text.size() >= kShortest && text.size() <= kLongest;
  for (char c : text) ok = ok && TokenChar(c);
  if (!ok) return TokenError{path + " must hold one token of 32 to 256 letters, digits, '-' or '_'"};
  return text;
}

}  // namespace parlance::web
