// The caller on a TCP port the BBS opened for the door: the door connects
// to it and carries raw bytes.
#pragma once
#include <string>

#include "line/port_stream.h"

namespace parlance {

// How long Init tries to reach the address.
constexpr int kConnectTimeoutMs = 10000;

class ConnectPort final : public StreamPort {
 public:
  ConnectPort(std::string host, uint16_t port, int timeout_ms = kConnectTimeoutMs);
  bool Init() override;  // false when the address cannot be reached

 private:
  std::string host_;
  uint16_t port_;
  int timeout_ms_;
};

}  // namespace parlance
