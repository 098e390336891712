// Files by DOS-style names: case-insensitive lookup, safe opening of ordinary
// files only, whole-file replacement, DOS text lines, the current directory.
#include "files/files.h"
#include "fdio/fdio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace parlance {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 4096;
constexpr int kCtrlZ = 0x1A;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A new file beside `target` under a name nobody else uses; -1 when none can
// be made. The umask applies as it does to any file the door creates. The
// process id keeps nodes apart; a name left by a crash is passed over.
int CreateTemporary(const std::string& target, std::string& name) {
  const std::string stem = target + ".new-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + std::to_string(attempt);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// So the rename itself survives a crash; a failure here loses nothing.
void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Opens the name only as an ordinary file, without blocking, close-on-exec;
// -1 (errno EISDIR for a directory, EINVAL for anything else) otherwise.
// Looked at before opening: opening a device can act on it (a serial line's
// DTR), and opening a FIFO waits for its other end. Looked at again after:
// the name may have been replaced in between.
int OpenOrdinary(const std::string& path, int flags, mode_t mode = 0) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = why;
    return -1;
  }
  return fd;
}

// For appending: the descriptor blocks again, as writes to a file may.
int OpenOrdinaryForAppend(const std::string& path) {
  const int fd = OpenOrdinary(path, O_WRONLY | O_APPEND);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

namespace {

// A new file at path holding `content`, or none: written under a temporary
// name, then linked to the name, so no other door ever finds it empty or
// half written. The descriptor appends to it; -1 otherwise (errno EEXIST
// when another door made the file meanwhile).
int CreateHolding(const std::string& path, std::string_view content) {
  std::string temporary;
  const int fd = CreateTemporary(path, temporary);
  if (fd < 0) return -1;
  bool ok = WriteAll(fd, content);
  int why = errno;
  if (ok) {
    // A rename that never replaces a file of that name; where the file
    // system cannot do that, a hard link, which never replaces one either.
    const bool renamed =
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    const bool linked = !renamed && errno != EEXIST && ::link(temporary.c_str(), path.c_str()) == 0;
    if (linked) ::unlink(temporary.c_str());
    if (!renamed && !linked) {
      ok = false;
      why = errno;
    }
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    ::close(fd);
    errno = why;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
  return fd;
}

}  // namespace

std::optional<AppendLog> AppendLog::Open(const std::string& path, std::string_view header,
                                         std::string_view content) {
  int fd = OpenOrdinaryForAppend(path);
  if (fd < 0 && errno == ENOENT) {
    fd = CreateHolding(path, std::string(header) + std::string(content));
    if (fd >= 0) return AppendLog(fd);
    if (errno != EEXIST) return std::nullopt;
    fd = OpenOrdinaryForAppend(path);
  }
  if (fd < 0) return std::nullopt;
  AppendLog log(fd);
  if (!log.Append(content)) return std::nullopt;
  return log;
}

AppendLog::AppendLog(AppendLog&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

AppendLog& AppendLog::operator=(AppendLog&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

AppendLog::~AppendLog() {
  if (fd_ >= 0) ::close(fd_);
}

bool AppendLog::Append(std::string_view text) {
  if (fd_ < 0) return false;
  if (text.empty()) return true;
  // Never a second write for the rest: it could land after another door's.
  for (;;) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (std::size_t(n) == text.size()) return true;
    if (n >= 0) {
      errno = ENOSPC;  // a write cut short: the disk is full
      return false;
    }
    if (errno != EINTR) return false;
  }
}

std::optional<std::string> FindFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  const std::string dir = DirectoryOf(path);
  const std::string name = path.substr(dir.size());
  if (name.empty()) return std::nullopt;
  // Several names may differ only in case; take the first in byte order so
  // the choice does not depend on the directory's order.
  std::optional<std::string> best;
  for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (SameIgnoringCase(entry, name) && (!best || entry < *best)) best = entry;
  }
  if (!best) return std::nullopt;
  return dir + *best;
}

std::optional<InputFile> InputFile::Open(const std::string& path) {
  const auto found = FindFile(path);
  if (!found) return std::nullopt;
  // Reads of an ordinary file never block.
  const int fd = OpenOrdinary(*found, O_RDONLY);
  if (fd < 0) return std::nullopt;
  return InputFile(fd);
}

InputFile::InputFile(InputFile&& other) noexcept : fd_(other.fd_), failed_(other.failed_) { other.fd_ = -1; }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    failed_ = other.failed_;
    other.fd_ = -1;
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::Read(char* buf, std::size_t size) {
  if (fd_ < 0 || failed_ || size == 0) return 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buf, size);
    if (n >= 0) return std::size_t(n);
    if (errno != EINTR) break;
  }
  failed_ = true;
  return 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t max_bytes) {
  auto file = InputFile::Open(path);
  if (!file) return std::nullopt;
  std::string content;
  char buf[kBlock];
  while (content.size() < max_bytes) {
    const std::size_t n = file->Read(buf, std::min(sizeof buf, max_bytes - content.size()));
    if (n == 0) break;
    content.append(buf, n);
  }
  if (file->failed()) {
    const int why = errno;
    file.reset();
    errno = why;
    return std::nullopt;
  }
  return content;
}

bool ReplaceFile(const std::string& path, std::string_view content) {
  std::string target = path;
  struct stat old {};
  bool existed = false;
  if (::lstat(path.c_str(), &old) == 0) {
    if (S_ISLNK(old.st_mode)) {
      // A link to a shared file keeps pointing at it, now holding the content.
      char* real = ::realpath(path.c_str(), nullptr);
      if (!real) return false;
      target = real;
      std::free(real);
      if (::stat(target.c_str(), &old) != 0) return false;
    }
    if (!S_ISREG(old.st_mode)) {
      errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
      return false;
    }
    existed = true;
  } else if (errno != ENOENT) {
    return false;
  }

  std::string temporary;
  const int fd = CreateTemporary(target, temporary);
  if (fd < 0) return false;
  if (existed) {
    // The new file stands in for the old one: the same mode and, where we
    // may give it, the same owner.
    (void)::fchmod(fd, old.st_mode & 0777);
    const bool same_owner = ::fchown(fd, old.st_uid, old.st_gid) == 0;
    (void)same_owner;  // else it is ours, as any file we create
  }
  bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
  int why = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    errno = why;
    return false;
  }
  SyncDirectory(DirectoryOf(target));
  return true;
}

DosTextReader::DosTextReader(std::string_view text) : buf_(text) {}

DosTextReader::DosTextReader(InputFile file, std::size_t max_bytes)
    : file_(std::move(file)), budget_(max_bytes) {}

bool DosTextReader::Fill() {
  if (!file_ || budget_ == 0) return false;
  buf_.resize(std::min(kBlock, budget_));
  const std::size_t n = file_->Read(buf_.data(), buf_.size());
  buf_.resize(n);
  pos_ = 0;
  budget_ -= n;
  if (n == 0) file_.reset();  // at its end: closed now rather than later
  return n > 0;
}

int DosTextReader::Peek() {
  if (pos_ >= buf_.size() && !Fill()) return -1;
  return static_cast<unsigned char>(buf_[pos_]);
}

bool DosTextReader::AtEnd() {
  const int c = Peek();
  return c < 0 || c == kCtrlZ;
}

std::string DosTextReader::ReadLine(std::size_t keep) {
  std::string line;
  for (int c = Peek(); c >= 0 && c != kCtrlZ; c = Peek()) {
    ++pos_;
    if (c == '\n') break;
    if (c == '\r') {
      if (Peek() == '\n') ++pos_;
      break;
    }
    if (line.size() < keep) line += char(c);
  }
  return line;
}

std::vector<std::string> SplitDosLines(std::string_view content, std::size_t keep, std::size_t max_lines) {
  std::vector<std::string> lines;
  DosTextReader reader(content);
  while (lines.size() < max_lines && !reader.AtEnd()) lines.push_back(reader.ReadLine(keep));
  return lines;
}

std::string FileError(int error) {
  return error == EINVAL ? "not an ordinary file" : std::strerror(error != 0 ? error : EIO);
}

std::string CurrentDirectory() {
  std::error_code ec;
  std::string dir = fs::current_path(ec).string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::optional<std::string> ChangeDirectory(const std::string& path) {
  if (chdir(path.c_str()) == 0) return std::nullopt;
  return std::strerror(errno);
}

}  // namespace parlance
