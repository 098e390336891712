// The door waits for one telnet connection itself (a sysop trying it out
// with a telnet client) and puts the client into character mode.
#pragma once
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

 private:
  std::string host_;
  uint16_t port_;
  int listener_ = -1;
};

}  // namespace parlance
