// The attach relay: socket to screen, keyboard to socket, window sizes and
// the terminal's type (the operator's shell may run on this terminal). A
// view relays the screen and the sizes alone.
#include "console/attach.h"
#include "fdio/fdio.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Whether the operator's shell has this terminal: the door's stream said it
// left its picture for the terminal's own screen and has not come back.
// The markers may come split across reads.
class ShellWatch {
 public:
  void See(std::string_view bytes) {
    std::string seen = tail_ + std::string(bytes);
    const std::size_t to = seen.rfind(kToShellScreen), back = seen.rfind(kBackToDoorScreen);
    if (to != std::string::npos && (back == std::string::npos || to > back)) in_shell_ = true;
    if (back != std::string::npos && (to == std::string::npos || back > to)) in_shell_ = false;
    const std::size_t keep = std::max(kToShellScreen.size(), kBackToDoorScreen.size()) - 1;
    tail_ = seen.substr(seen.size() > keep ? seen.size() - keep : 0);
  }
  bool InShell() const { return in_shell_; }

 private:
  std::string tail_;
  bool in_shell_ = false;
};

// Leaving in the middle of a shell: out of any screen of its programs, the
// modes they set put back, and the shell's output cleared away, so that the
// line that says why stands on a clean screen.
constexpr std::string_view kLeaveShell =
    "\x1b[?1049l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1l\x1b>\x1b[?2004l\x1b[?1000l\x1b[?1002l\x1b[?1003l"
    "\x1b[?1006l\x1b[r\x1b[H\x1b[2J";

enum class End { kDetached, kDoorEnded, kRefused, kSignal };

End Relay(int sock, int signals, Mode mode, ShellWatch& shell) {
  bool prefix = false;
  bool shown = false;  // a door that closes before its first byte refused us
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
      if (n <= 0 && !(n < 0 && errno == EINTR)) return shown ? End::kDoorEnded : End::kRefused;
      shown = shown || n > 0;
      if (n > 0) shell.See(std::string_view(buf, size_t(n)));
      if (n > 0 && !WriteAll(STDOUT_FILENO, std::string_view(buf, size_t(n)))) return End::kSignal;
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

int Refused(const std::string& path) {
  std::printf("[the door at %s refused this connection: it takes only its own user and root]\n", path.c_str());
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
  const std::string hello = mode == Mode::kView
                                ? EncodeClientMessage(ClientMessageType::kView, "1") + WindowSizeMessage()
                                : EncodeClientMessage(ClientMessageType::kAttach, "1") + WindowSizeMessage() +
                                      TerminalTypeMessage();
  if (!SendAll(sock, hello)) {
    // A door that refuses closes at once, maybe before the hello is out.
    const bool closed = errno == EPIPE || errno == ECONNRESET;
    close(sock);
    if (closed) return Refused(path);
    std::fprintf(stderr, "parlance-console: the door at %s did not take the attach\n", path.c_str());
    return 1;
  }
  End end;
  {
    RawTerminal raw(STDIN_FILENO);
    WriteAll(STDOUT_FILENO, kTakeScreen);
    ShellWatch shell;
    end = Relay(sock, signals, mode, shell);
    if (shell.InShell()) WriteAll(STDOUT_FILENO, kLeaveShell);
    WriteAll(STDOUT_FILENO, kGiveBack);
  }
  close(sock);
  switch (end) {
    case End::kDetached: std::printf("[detached from %s; the door runs on]\n", path.c_str()); break;
    case End::kDoorEnded: std::printf("[the door at %s has ended]\n", path.c_str()); break;
    case End::kRefused: return Refused(path);
    case End::kSignal: break;
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace parlance::console
