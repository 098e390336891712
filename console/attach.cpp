// The attach relay: socket to screen, keyboard to socket, window sizes and
// the terminal's type (the operator's shell may run on this terminal). A
// view relays the screen and the sizes alone.
#include "console/attach.h"
#include "fdio/fdio.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/raw_terminal.h"
#include "console_protocol/console_path.h"
#include "console_protocol/console_protocol.h"

namespace parlance::console {
namespace {

constexpr std::string_view kTakeScreen = "\x1b[?1049h\x1b[H\x1b[2J";
constexpr std::string_view kGiveBack = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";

std::string WindowSizeMessage() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return {};
  return EncodeWindowSize(ws.ws_row, ws.ws_col);
}

// The terminal's type, for the operator's shell when it runs here.
std::string TerminalTypeMessage() {
  const char* term = std::getenv("TERM");
  if (!term || !DecodeTerminalType(term)) return {};
  return EncodeClientMessage(ClientMessageType::kTerm, term);
}

// Keys typed, less the detach sequence; `prefix` carries a Ctrl-\ that
// ended the last read. True when the user asked to detach.
bool TakeTyped(std::string_view typed, bool& prefix, std::string& keys) {
  for (char c : typed) {
    if (prefix) {
      prefix = false;
      if (c == 'd' || c == 'D') return true;
      keys += kDetachPrefix;
      if (c == kDetachPrefix) continue;
    } else if (c == kDetachPrefix) {
      prefix = true;
      continue;
    }
    keys += c;
  }
  return false;
}

// The door's messages onto this terminal: its screen, the operator's shell
// starting and ending here (so this relay knows whose screen it shows: no
// byte of the screen can say so), a line for the operator, the door's end.
class ToTerminal final : public DoorMessageSink {
 public:
  void Screen(std::string_view bytes) override { Put(bytes); }
  void ShellStarts() override {
    in_shell_ = true;
    Put(kToShellScreen);
  }
  void ShellEnded() override {
    in_shell_ = false;
    Put(kBackToDoorScreen);
  }
  void Note(std::string_view line) override { Put(std::string(line) + "\r\n"); }
  void Version(std::string_view v) override { door_version_ = VersionText(v); }
  void DoorEnds() override { ended_ = true; }

  bool InShell() const { return in_shell_; }
  bool Ended() const { return ended_; }
  bool TerminalGone() const { return gone_; }
  // The version the door speaks, when it turned ours down.
  const std::optional<std::string>& DoorVersion() const { return door_version_; }

 private:
  void Put(std::string_view bytes) { gone_ = gone_ || !WriteAll(STDOUT_FILENO, bytes); }

  bool in_shell_ = false, ended_ = false, gone_ = false;
  std::optional<std::string> door_version_;
};

// Leaving in the middle of a shell: out of any screen of its programs, the
// modes they set put back, and the shell's output cleared away, so that the
// line that says why stands on a clean screen.
constexpr std::string_view kLeaveShell =
    "\x1b[?1049l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1l\x1b>\x1b[?2004l\x1b[?1000l\x1b[?1002l\x1b[?1003l"
    "\x1b[?1006l\x1b[r\x1b[H\x1b[2J";

enum class End { kDetached, kDoorEnded, kRefused, kVersion, kGarbled, kSignal };

End Relay(int sock, int signals, Mode mode, ToTerminal& shown) {
  DoorMessageDecoder decoder(shown);
  bool prefix = false;
  bool spoke = false;  // a door that closes before its first byte refused us
  for (;;) {
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {sock, POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return End::kSignal;
    }
    if (fds[2].revents & POLLIN) {
      unsigned char sig = 0;
      while (read(signals, &sig, 1) == 1) {
        if (sig != SIGWINCH) return End::kSignal;
        if (!SendAll(sock, WindowSizeMessage())) return End::kDoorEnded;
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[16384];
      const ssize_t n = recv(sock, buf, sizeof buf, 0);
      if (n <= 0 && !(n < 0 && errno == EINTR)) return spoke ? End::kDoorEnded : End::kRefused;
      spoke = spoke || n > 0;
      if (n > 0 && !decoder.Feed(std::string_view(buf, size_t(n)))) return End::kGarbled;
      if (shown.TerminalGone()) return End::kSignal;
      if (shown.DoorVersion()) return End::kVersion;
      if (shown.Ended()) return End::kDoorEnded;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[255];
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0 && !(n < 0 && errno == EINTR)) return End::kSignal;  // the terminal is gone
      std::string keys;
      if (n > 0 && TakeTyped(std::string_view(buf, size_t(n)), prefix, keys)) return End::kDetached;
      if (mode == Mode::kView) continue;  // the door takes no keys from a view
      for (std::size_t at = 0; at < keys.size(); at += 255) {
        if (!SendAll(sock, EncodeClientMessage(ClientMessageType::kKeys, std::string_view(keys).substr(at, 255))))
          return End::kDoorEnded;
      }
    }
  }
}

// The lines below end in CR LF: under `watch` the terminal is still raw.
int Refused(const std::string& path) {
  std::printf("[the door at %s refused this connection: it takes only its own user and root]\r\n", path.c_str());
  std::fflush(stdout);
  return 1;
}

}  // namespace

int Attach(const std::string& path, Mode mode) {
  const int sock = ConnectConsole(path);
  if (sock < 0) {
    std::fprintf(stderr, "parlance-console: cannot attach to %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  const int signals = SignalPipe();
  const bool view = mode == Mode::kView;
  const std::string hello =
      EncodeClientMessage(view ? ClientMessageType::kView : ClientMessageType::kAttach, kProtocolVersion) +
      WindowSizeMessage() + (view ? std::string() : TerminalTypeMessage());
  if (!SendAll(sock, hello)) {
    // A door that refuses closes at once, maybe before the hello is out.
    const bool closed = errno == EPIPE || errno == ECONNRESET;
    close(sock);
    if (closed) return Refused(path);
    std::fprintf(stderr, "parlance-console: the door at %s did not take the attach\n", path.c_str());
    return 1;
  }
  End end;
  ToTerminal shown;
  {
    RawTerminal raw(STDIN_FILENO);
    WriteAll(STDOUT_FILENO, kTakeScreen);
    end = Relay(sock, signals, mode, shown);
    if (shown.InShell()) WriteAll(STDOUT_FILENO, kLeaveShell);
    WriteAll(STDOUT_FILENO, kGiveBack);
  }
  close(sock);
  switch (end) {
    case End::kDetached: std::printf("[detached from %s; the door runs on]\r\n", path.c_str()); break;
    case End::kDoorEnded: std::printf("[the door at %s has ended]\r\n", path.c_str()); break;
    case End::kRefused: return Refused(path);
    case End::kVersion:
      std::fprintf(stderr,
                   "parlance-console: the door at %s speaks console protocol version %s, this program version %s\n",
                   path.c_str(), shown.DoorVersion()->c_str(), kProtocolVersion.data());
      return 1;
    case End::kGarbled:
      std::fprintf(stderr, "parlance-console: the door at %s sent a message this program cannot read\n", path.c_str());
      return 1;
    case End::kSignal: break;
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace parlance::console
