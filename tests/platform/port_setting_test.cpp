// The PARLANCE_COM<n> grammar: every form, the default device, and values
// that must be refused rather than guessed at.
#include "line/port_setting.h"

#include <gtest/gtest.h>

#include <vector>

namespace parlance {
namespace {

// Fields that a form does not use hold fixed fillers: an empty path or host, descriptor -1, port
// 0. The expected values below are whole settings, so a parser that leaves something else in an
// unused field can fail a case even when the kind is right.
PortSetting Device(std::string path) { return {PortKind::kDevice, std::move(path), -1, "", 0}; }
PortSetting Fd(PortKind kind, int fd) { return {kind, "", fd, "", 0}; }
// The host is given bare: the brackets around an IPv6 address belong to the grammar and are gone
// from the result, so [::1] is expected as ::1, while a zone such as %lo stays.
PortSetting Net(PortKind kind, std::string host, uint16_t port) {
  return {kind, "", -1, std::move(host), port};
}

// Works on raw NAME=value entries, before any port is chosen. The number may have several digits
// and the entry may stand anywhere in the list, but the name must match from its first character
// and the value must be stdio to its end.
TEST(CallerOnStdio, AnyPortNamedStdio) {
  struct Case {
    std::vector<std::string_view> environment;
    bool expected;
  };
  const std::vector<Case> cases = {
      {{}, false},
      {{"HOME=/root", "PARLANCE_COM1=stdio"}, true},
      {{"PARLANCE_COM2=/dev/ttyS1", "PARLANCE_COM12=stdio"}, true},
      {{"PARLANCE_COM1=/dev/ttyS0"}, false},
      {{"PARLANCE_COM1=stdio2"}, false},
      {{"PARLANCE_COMX=stdio", "PARLANCE_COM=stdio", "XPARLANCE_COM1=stdio"}, false},
      {{"PARLANCE_SOUND=stdio"}, false},
  };
  for (const auto& c : cases) {
    std::string label;
    for (auto e : c.environment) label += std::string(e) + " ";
    EXPECT_EQ(CallerOnStdio(c.environment), c.expected) << label;
  }
}

TEST(ParsePortSetting, Forms) {
  struct Case {
    // nullopt is an unset variable and "" one set to nothing; both fall back to the device
    // numbered by port_number, so 3 gives /dev/ttyS3.
    std::optional<std::string_view> value;
    uint16_t port_number;
    std::optional<PortSetting> expected;
  };
  // The limits are tested from both sides: port 65535 passes, while 0 and 65536 are refused. An
  // IPv6 host needs both brackets, since its own colons would blur where the port begins.
  const std::vector<Case> cases = {
      {std::nullopt, 0, Device("/dev/ttyS0")},
      {std::nullopt, 3, Device("/dev/ttyS3")},
      {"", 1, Device("/dev/ttyS1")},
      {"/dev/ttyUSB0", 0, Device("/dev/ttyUSB0")},
      {"/dev/pts/7", 0, Device("/dev/pts/7")},
      {"fd:0", 0, Fd(PortKind::kFd, 0)},
      {"fd:5", 0, Fd(PortKind::kFd, 5)},
      {"telnet-fd:12", 0, Fd(PortKind::kTelnetFd, 12)},
      {"stdio", 0, PortSetting{PortKind::kStdio, "", -1, "", 0}},
      {"connect:127.0.0.1:2300", 0, Net(PortKind::kConnect, "127.0.0.1", 2300)},
      {"connect:bbs.example.org:23", 0, Net(PortKind::kConnect, "bbs.example.org", 23)},
      {"connect:[::1]:65535", 0, Net(PortKind::kConnect, "::1", 65535)},
      {"listen:127.0.0.1:2323", 0, Net(PortKind::kListen, "127.0.0.1", 2323)},
      {"listen:localhost:1", 0, Net(PortKind::kListen, "localhost", 1)},
      {"listen:[fe80::1%lo]:2323", 0, Net(PortKind::kListen, "fe80::1%lo", 2323)},
      // Refused: nothing sensible to open.
      {"fd:", 0, std::nullopt},
      {"fd:-1", 0, std::nullopt},
      {"fd:3x", 0, std::nullopt},
      {"fd: 3", 0, std::nullopt},
      {"fd:99999999999", 0, std::nullopt},
      {"telnet-fd:", 0, std::nullopt},
      {"connect:127.0.0.1", 0, std::nullopt},
      {"connect::23", 0, std::nullopt},
      {"connect:127.0.0.1:0", 0, std::nullopt},
      {"connect:127.0.0.1:65536", 0, std::nullopt},
      {"connect:127.0.0.1:telnet", 0, std::nullopt},
      {"listen:::1:2323", 0, std::nullopt},
      {"listen:[]:2323", 0, std::nullopt},
      {"listen:[::1:2323", 0, std::nullopt},
      {"STDIO", 0, std::nullopt},
      {"ttyS0", 0, std::nullopt},
      {"tcp:127.0.0.1:23", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = ParsePortSetting(c.value, c.port_number);
    EXPECT_EQ(got, c.expected) << (c.value ? std::string(*c.value) : "(unset)");
  }
}

// A drop file's line stands in for an unset variable, never for a set one.
TEST(ChoosePortSetting, OperatorFirstThenDropFileThenDevice) {
  struct Case {
    std::optional<std::string_view> value;
    // Empty when the drop file names no line.
    std::string_view named;
    std::optional<PortSetting> expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "socket:5", Fd(PortKind::kHandedSocket, 5)},
      {std::nullopt, "terminal:0", Fd(PortKind::kHandedTerminal, 0)},
      {"", "stdio", PortSetting{PortKind::kStdio, "", -1, "", 0}},
      {"/dev/ttyUSB0", "socket:5", Device("/dev/ttyUSB0")},
      {"telnet-fd:3", "stdio", Fd(PortKind::kTelnetFd, 3)},
      {std::nullopt, "", Device("/dev/ttyS2")},
      {std::nullopt, "socket:x", std::nullopt},
      // A named line speaks its own forms only, not the operator's.
      {std::nullopt, "fd:5", std::nullopt},
      {std::nullopt, "/dev/ttyS0", std::nullopt},
  };
  // Port number 2 shows only in the device fallback, /dev/ttyS2, which needs both sources empty; a
  // malformed named line such as socket:x gives no setting instead of that device.
  for (const auto& c : cases)
    EXPECT_EQ(ChoosePortSetting(c.value, c.named, 2), c.expected) << c.named;
}

}  // namespace
}  // namespace parlance
