// Standard input and output as the caller's line. The door works on its own
// close-on-exec copies, so a program it runs never inherits the caller.
#include "line/port_stdio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "line/port_stream.h"
#include "line/port_tty.h"

namespace parlance {
namespace {

bool SameFile(int a, int b) {
  struct stat sa{}, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

}  // namespace

StdioPort::StdioPort(std::function<void()> on_opened, int in_fd, int out_fd)
    : on_opened_(std::move(on_opened)), in_fd_(in_fd), out_fd_(out_fd) {}

bool StdioPort::Init() {
  int in = fcntl(in_fd_, F_DUPFD_CLOEXEC, 3);
  if (in < 0) {
    problem_ = std::string("standard input: ") + std::strerror(errno);
    return false;
  }
  const bool same = SameFile(in_fd_, out_fd_);
  const bool terminal = same && isatty(in);
  // A terminal opened twice (`<tty >tty`, as many BBSes start a door) has a
  // read-only standard input: the door's output then goes to standard
  // output's own copy. One socket on both keeps one descriptor.
  int out = in;
  if (!same || (terminal && in_fd_ != out_fd_)) out = fcntl(out_fd_, F_DUPFD_CLOEXEC, 3);
  if (out >= 0 && terminal) {
    // One terminal both ways: a pty from the BBS, or the modem line itself.
    line_ = TtyPort::Adopt(in, out == in ? -1 : out);
  } else if (out >= 0) {
    line_ = std::make_unique<StreamPort>(in, out, StreamOptions{});
  }
  if (!line_ || !line_->Init()) {
    problem_ = line_ ? line_->InitProblem() : std::string("standard output: ") + std::strerror(errno);
    line_.reset();  // an uninitialised line closes nothing
    if (out >= 0 && out != in) close(out);
    close(in);
    return false;
  }
  if (hook_) line_->SetBlockedWriteHook(hook_);
  line_->SetOperatorKeyboard(keyboard_);
  if (on_opened_) on_opened_();
  return true;
}

}  // namespace parlance
