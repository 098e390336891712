// The caller's pty pair: its master is the far end of the door's line.
#include "tests/e2e/caller_line.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace e2e {

CallerLine::CallerLine(Pump& pump) : Source(pump), screen_(25, 80, false) {
  char name[64];
  // Left in the kernel's cooked settings: putting the line into raw mode is
  // the door's job, and a test would not notice if the harness did it.
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  path_ = name;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

CallerLine::~CallerLine() { HangUp(); }

void CallerLine::Type(std::string_view bytes) {
  if (master_ >= 0) WriteAll(master_, bytes);
}

bool CallerLine::WaitForText(std::string_view text, Duration timeout) {
  return pump_.Until([&] { return screen_.Contains(text); }, timeout);
}

bool CallerLine::WaitForBytes(std::string_view bytes, Duration timeout) {
  return pump_.Until([&] { return received_.find(bytes) != std::string::npos; }, timeout);
}

void CallerLine::HangUp() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  master_ = slave_ = -1;
}

termios CallerLine::LineSettings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

void CallerLine::AddFds(std::vector<pollfd>& fds) {
  if (master_ >= 0 && !eof_) fds.push_back({master_, POLLIN, 0});
}

void CallerLine::Handle(const pollfd&) {
  std::string got;
  // An end is not expected while we hold the slave, but never poll a dead end again.
  eof_ = !ReadAvailable(master_, got);
  received_ += got;
  screen_.Feed(got);
}

}  // namespace e2e
