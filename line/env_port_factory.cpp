// The FOSSIL port numbers mapped onto Linux lines through PARLANCE_COM<n>.
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

class EnvPortFactory final : public PortFactory {
 public:
  EnvPortFactory(std::function<void()> on_stdio_caller, std::vector<int> inherited)
      : on_stdio_caller_(std::move(on_stdio_caller)), inherited_(std::move(inherited)) {}

  std::unique_ptr<Port> Open(uint16_t port_number) override { return OpenNamed(port_number, ""); }

  std::unique_ptr<Port> OpenNamed(uint16_t port_number, std::string_view named_line) override {
    problem_.clear();
    const auto setting = Setting(port_number, named_line);
    if (!setting) return nullptr;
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
        // A terminal handed over keeps its modem lines; anything else is a
        // plain byte stream.
        if (isatty(setting->fd)) return TtyPort::Adopt(setting->fd);
        return std::make_unique<StreamPort>(setting->fd, setting->fd, StreamOptions{});
      case PortKind::kTelnetFd:
        return std::make_unique<StreamPort>(setting->fd, setting->fd,
                                            StreamOptions{.telnet = true});
      case PortKind::kConnect:
        return std::make_unique<ConnectPort>(setting->host, setting->port);
      case PortKind::kStdio:
        return std::make_unique<StdioPort>(on_stdio_caller_);
      case PortKind::kListen:
        return std::make_unique<ListenPort>(setting->host, setting->port);
    }
    return nullptr;
  }

  std::string NamedLineProblem() const override { return problem_; }

  std::string NameLine(std::string_view spec) override {
    const auto setting = ParsePortSetting(spec, 0);
    if (!setting) return "not a line the door knows";
    command_line_ = std::string(spec);
    if (setting->kind == PortKind::kStdio && on_stdio_caller_) on_stdio_caller_();
    return {};
  }

  std::string LineSetFor(uint16_t port_number) const override {
    if (!command_line_.empty()) return "--line=" + command_line_;
    const char* raw = std::getenv(VariableFor(port_number).c_str());
    return raw && *raw ? VariableFor(port_number) + "=" + raw : "";
  }

 private:
  static std::string VariableFor(uint16_t port_number) {
    return "PARLANCE_COM" + std::to_string(unsigned(port_number) + 1);
  }

  std::optional<PortSetting> Setting(uint16_t port_number, std::string_view named_line) const {
    if (!command_line_.empty()) return ChoosePortSetting(command_line_, named_line, port_number);
    const char* raw = std::getenv(VariableFor(port_number).c_str());
    return ChoosePortSetting(raw ? std::optional<std::string_view>(raw) : std::nullopt, named_line, port_number);
  }

  // Only a descriptor the door was started with counts: any other number
  // names one of the door's own (its swap file, its signal pipe) or none.
  std::string HandOverProblem(const PortSetting& s) const {
    const int fd = s.fd;
    const bool socket = s.kind == PortKind::kHandedSocket;
    const std::string prefix = "handle " + std::to_string(fd) + ", which is not ";
    const bool inherited = std::binary_search(inherited_.begin(), inherited_.end(), fd);
    if (!socket) return inherited && isatty(fd) ? "" : prefix + "an open terminal";
    struct stat st{};
    if (!inherited || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return prefix + "an open socket";
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return prefix + "a connected socket";
    return "";
  }

  std::function<void()> on_stdio_caller_;
  std::vector<int> inherited_;  // ascending
  std::string problem_;
  std::string command_line_;  // --line's form, empty when not given
};

}  // namespace

std::unique_ptr<PortFactory> MakeEnvPortFactory(std::function<void()> on_stdio_caller,
                                                std::vector<int> inherited) {
  std::sort(inherited.begin(), inherited.end());
  return std::make_unique<EnvPortFactory>(std::move(on_stdio_caller), std::move(inherited));
}

}  // namespace parlance
