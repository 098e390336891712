// Serial devices and pseudo-terminals as the caller's line: raw 8N1, local
// line, no hang-up on close while the door runs; the settings as found are
// put back when the door lets go.
#include "line/port_tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "posix/poll_waiter.h"

namespace parlance {
namespace {

struct Speed {
  uint16_t baud;
  speed_t code;
};
// Every standard line speed that fits the door's 16-bit speed; any other
// leaves the line as it is.
constexpr Speed kSpeeds[] = {
    {50, B50},     {75, B75},     {110, B110},   {134, B134},     {150, B150},     {200, B200},
    {300, B300},   {600, B600},   {1200, B1200}, {1800, B1800},   {2400, B2400},   {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600},
};

speed_t SpeedCode(uint16_t baud) {
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) return s.code;
  }
  return B0;
}

// The line's bits per second, for how long queued bytes take to leave.
long BitsPerSecond(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return 9600;
  const speed_t code = cfgetospeed(&t);
  for (const Speed& s : kSpeeds) {
    if (s.code == code) return s.baud;
  }
  switch (code) {
    case B0: return 9600;  // hung up: its queue goes nowhere soon
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    default: return 921600;  // faster still: the wait is only shorter
  }
}

// About how long the queued bytes take to leave: at least a millisecond, so
// a fast line is not looked at over and over, and at most a second, so a
// queue that stopped shrinking is seen soon.
timespec DrainTime(int fd, int queued) {
  const long long ns =
      std::clamp(queued * 10LL * 1000000000LL / BitsPerSecond(fd), 1000000LL, 1000000000LL);
  return timespec{time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
}

}  // namespace

TtyPort::TtyPort(std::string path) : path_(std::move(path)) {}

std::unique_ptr<TtyPort> TtyPort::Adopt(int fd, int out_fd) {
  std::unique_ptr<TtyPort> p(new TtyPort());
  p->adopted_ = fd;
  p->adopted_out_ = out_fd;
  return p;
}

TtyPort::~TtyPort() { Deinit(); }

bool TtyPort::Init() {
  int fd = adopted_;
  if (fd < 0) {
    fd = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return InitFailsWithErrno();
  } else if (fcntl(fd, F_SETFD, FD_CLOEXEC) < 0 ||
             (adopted_out_ >= 0 && fcntl(adopted_out_, F_SETFD, FD_CLOEXEC) < 0)) {
    return InitFailsWithErrno();
  }
  if (!isatty(fd) || tcgetattr(fd, &saved_) < 0) {
    if (adopted_ < 0) close(fd);
    return InitFails("not a terminal");
  }
  saved_ok_ = true;
  in_ = fd;
  out_ = adopted_out_ >= 0 ? adopted_out_ : fd;
  gone_ = false;

  termios t = saved_;
  cfmakeraw(&t);
  t.c_iflag &= ~(IXOFF | IXANY);
  t.c_cflag &= ~(CSTOPB | PARENB | HUPCL);  // closing must not drop the call
  t.c_cflag |= CS8 | CREAD | CLOCAL;        // CLOCAL: never wait for carrier
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);

  // A pseudo-terminal has no modem lines; the other side closing it is then
  // the lost carrier, and it shows as a hang-up on the descriptor.
  int bits = 0;
  modem_lines_ = ioctl(fd, TIOCMGET, &bits) == 0;
  // A pty is writable again at every bit of room its reader frees; a serial
  // driver waits until most of its buffer has left.
  pace_by_room_ = !modem_lines_;
  return true;
}

void TtyPort::Deinit() {
  if (in_ < 0) return;
  if (saved_ok_) tcsetattr(in_, TCSANOW, &saved_);
  saved_ok_ = false;
  CloseLine();
}

void TtyPort::SetBaud(uint16_t baud) {
  speed_t code = SpeedCode(baud);
  termios t{};
  if (in_ < 0 || code == B0 || tcgetattr(in_, &t) < 0) return;
  cfsetispeed(&t, code);
  cfsetospeed(&t, code);
  tcsetattr(in_, TCSANOW, &t);
}

bool TtyPort::Carrier() {
  if (in_ < 0 || gone_) return false;
  if (!modem_lines_) return !HangUpSignalled();
  int bits = 0;
  if (ioctl(in_, TIOCMGET, &bits) < 0) return false;
  return (bits & TIOCM_CAR) != 0;
}

void TtyPort::SetDtr(bool raise) {
  if (in_ < 0) return;
  if (!modem_lines_) {
    // A pseudo-terminal has no DTR: hanging up is letting go of the line,
    // as a socket is shut down, so nothing more reaches the caller.
    if (!raise) Deinit();
    return;
  }
  int bit = TIOCM_DTR;
  ioctl(in_, raise ? TIOCMBIS : TIOCMBIC, &bit);
}

std::size_t TtyPort::RunBytes() const {
  // A pseudo-terminal has no speed: what it takes is up to its reader.
  if (out_ < 0 || !modem_lines_) return 0;
  return std::size_t(std::max(1L, BitsPerSecond(out_) / 10 / 50));
}

void TtyPort::FlushOutput() {
  // On a pseudo-terminal the bytes are the reader's once written; only a
  // serial line's driver holds them back while they leave at line speed.
  if (out_ < 0 || gone_ || !SendQueued() || !modem_lines_) return;
  // While the driver still queues bytes (a serial line; a pty queues none),
  // wait about as long as they take to leave, so that termination can end
  // the wait and a line held up by flow control for the stall limit counts
  // as gone. Then tcdrain waits only for the UART, which the driver bounds.
  int last = -1;
  int64_t stalled_since = LineNowMs();
  for (;;) {
    int queued = 0;
    if (ioctl(out_, TIOCOUTQ, &queued) < 0 || queued <= 0) break;
    const int64_t now = LineNowMs();
    if (queued != last) {
      last = queued;
      stalled_since = now;
    } else if (now - stalled_since >= stall_limit_ms_) {
      gone_ = true;
      return;
    }
    const timespec wait = DrainTime(out_, queued);
    const int term_fd = TerminationFd();
    pollfd p{term_fd, POLLIN, 0};
    if (ppoll(&p, term_fd >= 0 ? 1 : 0, &wait, nullptr) > 0) return;  // the run winds down
  }
  while (tcdrain(out_) < 0 && errno == EINTR) {
  }
}

void TtyPort::PurgeOutput() {
  DropQueued();
  if (out_ >= 0) tcflush(out_, TCOFLUSH);
}

}  // namespace parlance
