// Byte-stream lines: sockets and pipes, raw or with telnet.
#include "line/port_stream.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlance {
namespace {

// Bytes the kernel may hold unsent before a write waits.
constexpr int kUnsentLimit = 4096;

bool IsSocket(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsTcp(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  sockaddr_storage addr{};
  socklen_t alen = sizeof addr;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_STREAM &&
         getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen) == 0 &&
         (addr.ss_family == AF_INET || addr.ss_family == AF_INET6);
}

int GetIntOption(int fd, int level, int name) {
  int v = 0;
  socklen_t len = sizeof v;
  return getsockopt(fd, level, name, &v, &len) == 0 ? v : -1;
}

void SetIntOption(int fd, int level, int name, int v) {
  setsockopt(fd, level, name, &v, sizeof v);
}

}  // namespace

StreamPort::StreamPort(int in_fd, int out_fd, StreamOptions options)
    : options_(options), adopted_in_(in_fd), adopted_out_(out_fd) {}

StreamPort::StreamPort(StreamOptions options) : options_(options) {}

StreamPort::~StreamPort() { Deinit(); }

bool StreamPort::Init() {
  if (adopted_in_ < 0 || fcntl(adopted_in_, F_GETFD) < 0) return InitFails("its descriptor is not open");
  if (adopted_out_ != adopted_in_ && fcntl(adopted_out_, F_GETFD) < 0)
    return InitFails("its output descriptor is not open");
  return Start(adopted_in_, adopted_out_);
}

bool StreamPort::Start(int in_fd, int out_fd) {
  if (fcntl(in_fd, F_SETFD, FD_CLOEXEC) < 0 || fcntl(out_fd, F_SETFD, FD_CLOEXEC) < 0)
    return InitFailsWithErrno();
  in_ = in_fd;
  out_ = out_fd;
  gone_ = false;
  socket_ = in_fd == out_fd && IsSocket(in_fd);
  tcp_ = socket_ && IsTcp(in_fd);
  if (tcp_) {
    // Every echoed key goes out at once (no Nagle delay), and the kernel
    // holds little that is not yet on the wire, so output stays close to
    // the caller's screen.
    saved_nodelay_ = GetIntOption(in_, IPPROTO_TCP, TCP_NODELAY);
    saved_lowat_ = GetIntOption(in_, IPPROTO_TCP, TCP_NOTSENT_LOWAT);
    SetIntOption(in_, IPPROTO_TCP, TCP_NODELAY, 1);
    SetIntOption(in_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, kUnsentLimit);
  }
  if (options_.telnet) telnet_ = std::make_unique<TelnetCodec>();
  return true;
}

void StreamPort::RestoreSocketOptions() {
  if (!tcp_ || in_ < 0) return;
  if (saved_nodelay_ >= 0) SetIntOption(in_, IPPROTO_TCP, TCP_NODELAY, saved_nodelay_);
  if (saved_lowat_ >= 0) SetIntOption(in_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, saved_lowat_);
  tcp_ = false;
}

void StreamPort::Deinit() {
  if (in_ < 0) return;
  RestoreSocketOptions();
  CloseLine();
}

bool StreamPort::Carrier() { return in_ >= 0 && !gone_ && !HangUpSignalled(); }

void StreamPort::SetDtr(bool raise) {
  // A socket has no DTR: dropping it is hanging up the connection.
  if (raise || in_ < 0) return;
  if (socket_) shutdown(in_, SHUT_RDWR);
  gone_ = true;
}

void StreamPort::FlushOutput() {
  // The kernel holding every byte is all a flush waits for on a stream, not
  // their leaving it: a text screen then goes out in full segments rather
  // than a round trip per text, and the low-water mark keeps what is queued
  // but not yet sent small.
  SendQueued();
}

void StreamPort::PurgeOutput() {
  // What the door still queues is dropped; a socket cannot take back what
  // the kernel holds, and the low-water mark keeps that small.
  DropQueued();
}

void StreamPort::SendTelnetOutgoing() {
  if (!telnet_ || telnet_->Outgoing().empty()) return;
  std::string wire;
  wire.swap(telnet_->Outgoing());
  WriteWire(wire);
}

void StreamPort::Decode(std::string_view wire, std::string& rx) {
  if (!telnet_) {
    rx.append(wire);
    return;
  }
  telnet_->Decode(wire, rx);
  SendTelnetOutgoing();
}

void StreamPort::Encode(std::string_view bytes, std::string& wire) {
  if (!telnet_) {
    wire.append(bytes);
    return;
  }
  telnet_->Encode(bytes);
  wire.append(telnet_->Outgoing());
  telnet_->Outgoing().clear();
}

}  // namespace parlance
