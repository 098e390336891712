// Serial devices and pseudo-terminals as the caller's line: raw 8N1, local
// line, no hang-up on close while the door runs; the settings as found are
// put back when the door lets go.
#include "platform/port_tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace parlance {
namespace {

// Every standard line speed that fits the door's 16-bit speed; any other
// leaves the line as it is.
speed_t SpeedCode(uint16_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 1800: return B1800;
    case 57600: return B57600;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    default: return B0;
  }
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
    if (fd < 0) return false;
  } else if (fcntl(fd, F_SETFD, FD_CLOEXEC) < 0 ||
             (adopted_out_ >= 0 && fcntl(adopted_out_, F_SETFD, FD_CLOEXEC) < 0)) {
    return false;
  }
  if (!isatty(fd) || tcgetattr(fd, &saved_) < 0) {
    if (adopted_ < 0) close(fd);
    return false;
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

void TtyPort::FlushOutput() {
  if (out_ < 0 || gone_) return;
  while (tcdrain(out_) < 0 && errno == EINTR) {
  }
}

void TtyPort::PurgeOutput() {
  // Transmit hands everything to the driver before it returns, so the
  // driver's queue is all there is to drop.
  if (out_ >= 0) tcflush(out_, TCOFLUSH);
}

}  // namespace parlance
