// The door waits for one telnet connection itself (a sysop trying it out
// with a telnet client) and puts the client into character mode.
#pragma once
#include <functional>
#include <string>

#include "line/port_stream.h"

namespace parlance {

class ListenPort final : public StreamPort {
 public:
  ListenPort(std::string host, uint16_t port);
  ~ListenPort() override;
  // Binds and listens; Init does this itself when it has not been done.
  bool Bind();
  // The port actually bound (when 0 was asked for).
  uint16_t BoundPort() const;
  // Waits in poll() for the first connection, then negotiates character
  // mode. False when the address cannot be bound, or a signal (SIGTERM,
  // SIGHUP, Ctrl-C) ended the wait.
  bool Init() override;
  // While Init waits for a caller, `serve` runs whenever `fd` turns
  // readable (the operator's console sockets: the door answers
  // `parlance-console list` before anybody calls).
  void ServeWhileWaiting(int fd, std::function<void()> serve) {
    serve_fd_ = fd;
    serve_ = std::move(serve);
  }

 private:
  int serve_fd_ = -1;
  std::function<void()> serve_;
  std::string host_;
  uint16_t port_;
  int listener_ = -1;
};

}  // namespace parlance
