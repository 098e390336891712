// The FOSSIL port numbers mapped onto Linux lines through PARLANCE_COM<n>.
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "line/port_connect.h"
#include "platform/port_factory.h"
#include "line/port_listen.h"
#include "line/port_setting.h"
#include "line/port_stdio.h"
#include "line/port_stream.h"
#include "line/port_tty.h"

namespace parlance {
namespace {

// The operator's value as it may be shown: no control bytes, not too long.
std::string Printable(std::string_view value) {
  // The cap counts bytes of the value, before the dots: 60 bytes are shown whole, 61 become the
  // first 60 and "...". Bytes from 128 up pass unchanged.
  constexpr std::size_t kCap = 60;
  std::string out;
  for (char c : value.substr(0, kCap)) out += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
  if (value.size() > kCap) out += "...";
  return out;
}

const char* FileKind(mode_t mode) {
  if (S_ISREG(mode)) return "a file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode)) return "a device";
  if (S_ISBLK(mode)) return "a block device";
  return "something";
}

// Only whether the call succeeds matters; the address is dropped. It fails for a socket that is
// listening or not yet connected, and for a descriptor that is no socket.
bool HasPeer(int fd) {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

// Opens go through Setting, which picks the line, then a check of any descriptor it names, then
// the port class for its kind. A line accepted by NameLine is kept and overrides the environment
// in every later call.
class EnvPortFactory final : public PortFactory {
 public:
  EnvPortFactory(std::function<void()> on_stdio_caller, std::vector<int> inherited, LineWaitService wait_service)
      : on_stdio_caller_(std::move(on_stdio_caller)),
        inherited_(std::move(inherited)),
        wait_service_(std::move(wait_service)) {}

  std::unique_ptr<Port> Open(uint16_t port_number) override { return OpenNamed(port_number, ""); }

  std::unique_ptr<Port> OpenNamed(uint16_t port_number, std::string_view named_line) override {
    // Both reasons are cleared first, so what NamedLineProblem and OpenProblem return belongs to
    // the latest open. A refused handle fills the first; an unreadable setting or a refused
    // descriptor fills the second.
    problem_.clear();
    open_problem_.clear();
    const auto setting = Setting(port_number, named_line);
    if (!setting) {
      open_problem_ = "not a device path, fd:N, telnet-fd:N, connect:HOST:PORT, listen:HOST:PORT or stdio";
      return nullptr;
    }
    switch (setting->kind) {
      case PortKind::kHandedSocket:
      case PortKind::kHandedTerminal:
        problem_ = HandOverProblem(*setting);
        if (!problem_.empty()) return nullptr;
        if (setting->kind == PortKind::kHandedTerminal) return TtyPort::Adopt(setting->fd);
        return std::make_unique<StreamPort>(setting->fd, setting->fd, StreamOptions{});
      case PortKind::kDevice:
        return std::make_unique<TtyPort>(setting->path);
      case PortKind::kFd:
      case PortKind::kTelnetFd:
        open_problem_ = DescriptorProblem(setting->fd);
        if (!open_problem_.empty()) return nullptr;
        // A terminal handed over keeps its modem lines; anything else is a
        // plain byte stream.
        if (setting->kind == PortKind::kFd && isatty(setting->fd)) return TtyPort::Adopt(setting->fd);
        // A telnet-fd:N descriptor comes here even when it is a terminal. With fd:N only a
        // connected socket gets this far, as DescriptorProblem passes nothing else but terminals.
        return std::make_unique<StreamPort>(setting->fd, setting->fd,
                                            StreamOptions{.telnet = setting->kind == PortKind::kTelnetFd});
      case PortKind::kConnect: {
        auto port = std::make_unique<ConnectPort>(setting->host, setting->port);
        // The wait service is set before the caller gets the port. The factory keeps its own, so a
        // later open can hand it on again.
        port->ServeWhileWaiting(wait_service_.fd, wait_service_.serve);
        return port;
      }
      case PortKind::kStdio:
        return std::make_unique<StdioPort>(on_stdio_caller_);
      case PortKind::kListen: {
        auto port = std::make_unique<ListenPort>(setting->host, setting->port);
        port->ServeWhileWaiting(wait_service_.fd, wait_service_.serve);
        return port;
      }
    }
    return nullptr;
  }

  std::string NamedLineProblem() const override { return problem_; }
  std::string OpenProblem() const override { return open_problem_; }

  // The first source that is set wins: command line, variable, drop file, default device. With
  // none of them, port 0 shows "/dev/ttyS0 (PARLANCE_COM1 is not set)"; a variable set to nothing
  // reads the same way.
  std::string LineShown(uint16_t port_number, std::string_view named_line) const override {
    if (!command_line_.empty()) return "--line=" + Printable(command_line_);
    const std::string name = VariableName(port_number);
    const char* raw = std::getenv(name.c_str());
    if (raw && *raw) return name + "=" + Printable(raw);
    if (!named_line.empty()) return "the drop file's " + Printable(named_line);
    return "/dev/ttyS" + std::to_string(port_number) + " (" + name + " is not set)";
  }

  // An empty result means the line was taken. A refused one leaves the line named before in force.
  std::string NameLine(std::string_view line) override {
    const auto setting = ParsePortSetting(line, 0);
    if (!setting) return "not a line the door knows";
    command_line_ = std::string(line);
    // The callback runs as soon as stdio is named, without waiting for an open. The test is needed
    // because calling an empty std::function throws.
    if (setting->kind == PortKind::kStdio && on_stdio_caller_) on_stdio_caller_();
    return {};
  }

  // Unlike LineShown this gives the value uncut and with its control bytes, and an empty string
  // when neither the command line nor the variable sets a line.
  std::string LineSetFor(uint16_t port_number) const override {
    if (!command_line_.empty()) return "--line=" + command_line_;
    const char* raw = std::getenv(VariableName(port_number).c_str());
    return raw && *raw ? VariableName(port_number) + "=" + raw : "";
  }

 private:
  // Ports count from 0 and the names from 1, so port 0 reads PARLANCE_COM1.
  static std::string VariableName(uint16_t port_number) {
    return "PARLANCE_COM" + std::to_string(unsigned(port_number) + 1);
  }

  std::optional<PortSetting> Setting(uint16_t port_number, std::string_view named_line) const {
    if (!command_line_.empty()) return ChoosePortSetting(command_line_, named_line, port_number);
    // A null from getenv becomes nullopt, which keeps an unset variable distinct from one set to
    // an empty value; a string_view must not be built from null.
    const char* raw = std::getenv(VariableName(port_number).c_str());
    return ChoosePortSetting(raw ? std::optional<std::string_view>(raw) : std::nullopt, named_line, port_number);
  }

  // Only a descriptor the door was started with counts: any other number
  // names one of the door's own (its swap file, its signal pipe) or none.
  bool Inherited(int fd) const { return std::binary_search(inherited_.begin(), inherited_.end(), fd); }

  // The result ends a sentence begun elsewhere, such as "handle 5, which is not an open socket";
  // empty means the handle can be used.
  std::string HandOverProblem(const PortSetting& s) const {
    const int fd = s.fd;
    const bool socket = s.kind == PortKind::kHandedSocket;
    const std::string prefix = "handle " + std::to_string(fd) + ", which is not ";
    if (!socket) return Inherited(fd) && isatty(fd) ? "" : prefix + "an open terminal";
    struct stat st{};
    // The order matters: st holds the file's mode only once fstat has succeeded.
    if (!Inherited(fd) || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return prefix + "an open socket";
    if (!HasPeer(fd)) return prefix + "a connected socket";
    return "";
  }

  // fd:N and telnet-fd:N: one descriptor both ways, so a terminal or a
  // connected socket (a pair of pipes is what stdio takes).
  std::string DescriptorProblem(int fd) const {
    const std::string name = "descriptor " + std::to_string(fd);
    if (!Inherited(fd)) return name + " was not open when the door started";
    // Terminals pass here, before the mode is looked at; further down they would be refused as "a
    // device".
    if (isatty(fd)) return "";
    struct stat st{};
    if (fstat(fd, &st) != 0) return name + ": " + std::strerror(errno);
    if (S_ISSOCK(st.st_mode)) return HasPeer(fd) ? "" : name + " is a socket nobody is connected to";
    return name + " is " + FileKind(st.st_mode) + ", not a terminal or socket";
  }

  std::function<void()> on_stdio_caller_;
  std::vector<int> inherited_;  // ascending
  LineWaitService wait_service_;
  std::string problem_;
  std::string open_problem_;
  std::string command_line_;  // --line's form, empty when not given
};

}  // namespace

std::unique_ptr<PortFactory> MakeEnvPortFactory(std::function<void()> on_stdio_caller,
                                                std::vector<int> inherited, LineWaitService wait_service) {
  // Inherited uses a binary search, which needs ascending order: with 7, 3 left as given it could
  // miss a descriptor that is listed. Sorting here lets the caller pass them in any order.
  std::sort(inherited.begin(), inherited.end());
  return std::make_unique<EnvPortFactory>(std::move(on_stdio_caller), std::move(inherited),
                                          std::move(wait_service));
}

}  // namespace parlance
