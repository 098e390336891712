// The grammar of a PARLANCE_COM<n> value: which line stands behind a FOSSIL
// port number. Knows nothing of descriptors or sockets.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlance {

enum class PortKind {
  kDevice,    // a serial device or pseudo-terminal path
  kFd,        // fd:N, raw bytes on a descriptor the BBS left open
  kTelnetFd,  // telnet-fd:N, the same still carrying the telnet protocol
  kConnect,   // connect:HOST:PORT, raw bytes
  kStdio,     // stdio, the caller on standard input and output
  kListen,    // listen:HOST:PORT, waits for one telnet connection
  // Descriptors a drop file handed over (never a PARLANCE_COM<n> form):
  kHandedSocket,    // socket:N, a connected socket the door inherited
  kHandedTerminal,  // terminal:N, a terminal the door inherited
};

struct PortSetting {
  PortKind kind = PortKind::kDevice;
  std::string path;  // kDevice
  int fd = -1;       // kFd, kTelnetFd, kHandedSocket, kHandedTerminal
  std::string host;  // kConnect, kListen: name or address, no brackets
  uint16_t port = 0; // kConnect, kListen: 1-65535
  bool operator==(const PortSetting&) const = default;
};

// value is the variable's text, or nullopt when it is unset (an empty value
// counts as unset): then the port is the device /dev/ttyS<port_number>.
// Returns nullopt when the value cannot be understood.
std::optional<PortSetting> ParsePortSetting(std::optional<std::string_view> value,
                                            uint16_t port_number);

// The line a drop file names: "stdio", "socket:N" or "terminal:N"; nullopt
// for anything else.
std::optional<PortSetting> ParseNamedLine(std::string_view named_line);

// The line for a port: the operator's value when set (not empty), else the
// line a drop file named (empty: none), else the device.
std::optional<PortSetting> ChoosePortSetting(std::optional<std::string_view> value,
                                             std::string_view named_line, uint16_t port_number);

// True when the environment ("NAME=value" entries) puts some port's caller on
// standard input and output. The port number is known only once the command
// line and the drop file are read, but the operator's first start-up line
// must already keep off the caller's line.
bool CallerOnStdio(const std::vector<std::string_view>& environment);

}  // namespace parlance
