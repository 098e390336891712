// The terminal against pseudo-terminals: what the renderer writes, keys as
// real terminals send them, the hand-back of the tty, and the headless and
// moved-off-stdio cases.
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <random>
#include <set>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/cp437.h"
#include "windows/console.h"

namespace parlance {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal whose master side is read all the time on a thread, so
// a large picture never blocks the renderer.
class Pty {
 public:
  explicit Pty(unsigned short rows = 25, unsigned short cols = 80) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    path_ = ptsname(master_);
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize ws{rows, cols, 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
    reader_ = std::thread([this] { Read(); });
  }
  ~Pty() {
    stop_ = true;
    if (slave_ >= 0) close(slave_);
    reader_.join();
    close(master_);
  }
  int slave() const { return slave_; }
  const std::string& path() const { return path_; }
  void Type(std::string_view keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

  // Everything the terminal side wrote since the last call: a marker sent
  // after it shows when all of it has come through.
  std::string Take() {
    const std::string marker = "<sync " + std::to_string(++syncs_) + ">";
    EXPECT_EQ(write(slave_, marker.data(), marker.size()), ssize_t(marker.size()));
    std::unique_lock lock(mu_);
    const bool seen = cv_.wait_for(lock, 5s, [&] { return got_.find(marker) != std::string::npos; });
    EXPECT_TRUE(seen) << "no marker";
    const size_t at = got_.find(marker);
    std::string out = got_.substr(0, at == std::string::npos ? got_.size() : at);
    got_.erase(0, at == std::string::npos ? got_.size() : at + marker.size());
    return out;
  }

 private:
  void Read() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard lock(mu_);
      got_.append(buf, size_t(n));
      cv_.notify_all();
    }
  }

  int master_ = -1, slave_ = -1;
  std::string path_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::string got_;
  int syncs_ = 0;
};

TerminalSetup OnPty(const Pty& pty, bool no_color = false) {
  TerminalSetup s;
  s.in_fd = s.out_fd = pty.slave();
  s.tty_path = "/nonexistent/tty";
  s.term = "xterm-256color";
  s.no_color = no_color;
  return s;
}

// Splits terminal output into escape sequences, the few cursor-motion
// controls, and text; fails on anything else.
struct Parsed {
  std::vector<char32_t> text;
  std::vector<std::string> problems;
};

Parsed Parse(std::string_view out) {
  Parsed p;
  size_t i = 0;
  const auto problem = [&](const std::string& what) { p.problems.push_back(what + " at " + std::to_string(i)); };
  while (i < out.size()) {
    const auto b = uint8_t(out[i]);
    if (b == 0x1B) {
      if (i + 1 >= out.size()) { problem("lone ESC"); break; }
      const char k = out[i + 1];
      size_t j = i + 2;
      if (k == '[') {
        while (j < out.size() && uint8_t(out[j]) >= 0x20 && uint8_t(out[j]) <= 0x3F) ++j;
        if (j >= out.size() || uint8_t(out[j]) < 0x40 || uint8_t(out[j]) > 0x7E) problem("bad CSI");
        ++j;
      } else if (k == '(' || k == ')') {
        ++j;
      } else if (k == ']') {
        while (j < out.size() && out[j] != '\a') ++j;
        ++j;
      } else if (!(k >= 0x30 && k <= 0x7E)) {
        problem("bad ESC");
      }
      i = j;
    } else if (b == '\r' || b == '\n' || b == '\b' || b == '\t') {
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      problem("raw control " + std::to_string(b));
      ++i;
    } else if (b < 0x80) {
      p.text.push_back(b);
      ++i;
    } else {
      const int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
      if (len == 0 || i + size_t(len) > out.size()) { problem("bad UTF-8"); ++i; continue; }
      char32_t u = b & (0x7F >> len);
      for (int k = 1; k < len; ++k) u = (u << 6) | (uint8_t(out[i + size_t(k)]) & 0x3F);
      if (u >= 0x80 && u <= 0x9F) problem("C1 control");
      p.text.push_back(u);
      i += size_t(len);
    }
  }
  return p;
}

TEST(TerminalRender, CellContentsOnlyEverReachTheTerminalAsGlyphs) {
  Pty pty;
  Terminal term(OnPty(pty));
  term.Begin();
  ASSERT_FALSE(term.Headless());
  pty.Take();

  Console console;
  std::mt19937 rng(437);
  std::vector<int> bytes(kScreenCols * kScreenRows);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = int(i % 256);  // every byte, 0x1B and 0x9B too
  std::shuffle(bytes.begin(), bytes.end(), rng);
  std::set<char32_t> want;
  for (int y = 1; y <= kScreenRows; ++y) {
    for (int x = 1; x <= kScreenCols; ++x) {
      const auto ch = uint8_t(bytes[size_t((y - 1) * kScreenCols + x - 1)]);
      console.SetCell(x, y, ch, uint8_t(rng()));
      if (ch != 0 && ch != ' ' && ch != 0xFF) want.insert(Cp437ToUnicode(ch));
    }
  }
  term.Present(console);
  const Parsed first = Parse(pty.Take());
  EXPECT_TRUE(first.problems.empty()) << testing::PrintToString(first.problems);
  const std::set<char32_t> drawn(first.text.begin(), first.text.end());
  for (char32_t u : want) EXPECT_TRUE(drawn.count(u)) << "glyph U+" << std::hex << uint32_t(u) << " missing";
  std::set<char32_t> glyphs;
  for (int b = 0; b < 256; ++b) glyphs.insert(Cp437ToUnicode(uint8_t(b)));
  for (char32_t u : drawn) EXPECT_TRUE(glyphs.count(u)) << "stray U+" << std::hex << uint32_t(u);

  term.Present(console);
  EXPECT_EQ(pty.Take(), "");

  console.SetCell(10, 10, 0x03, 0x4E);
  term.Present(console);
  const std::string one = pty.Take();
  EXPECT_NE(one.find("♥"), std::string::npos);
  EXPECT_LT(one.size(), 100u) << testing::PrintToString(one);  // one cell, not a picture
  term.End();
}

TEST(TerminalRender, ColourAndMonochromeAreReportedToTheModel) {
  for (const bool no_color : {false, true}) {
    Pty pty;
    Terminal term(OnPty(pty, no_color));
    term.Begin();
    Console console;
    console.mono = !no_color;
    term.Present(console);
    EXPECT_EQ(console.mono, no_color);
    term.End();
  }
}

TEST(TerminalRender, BellsRingOnceTheyArePresented) {
  Pty pty;
  Terminal term(OnPty(pty));
  term.Begin();
  Console console;
  term.Present(console);
  pty.Take();
  console.Write("\a");
  term.Present(console);
  EXPECT_NE(pty.Take().find('\a'), std::string::npos);
  term.Present(console);
  EXPECT_EQ(pty.Take(), "");
  term.End();
}

TEST(TerminalRender, ASmallTerminalAsksForEightyByTwentyFive) {
  Pty pty(20, 60);
  Terminal term(OnPty(pty));
  term.Begin();
  Console console;
  console.Write("top line");
  term.Present(console);
  const std::string out = pty.Take();
  EXPECT_NE(out.find("80x25"), std::string::npos);
  EXPECT_NE(out.find("top line"), std::string::npos);
  term.End();
}

std::string ReadKeys(Terminal& term, size_t count) {
  std::string keys;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
    if (term.KeyPressed()) {
      keys += char(term.ReadKey());
    } else {
      pollfd p{term.Fd(), POLLIN, 0};
      poll(&p, 1, 50);
    }
  }
  return keys;
}

TEST(TerminalKeys, SequencesArriveAsPcKeys) {
  struct Case { std::string sent; std::string want; };
  const std::vector<Case> cases = {
      {"\033[1;5D", std::string("\0s", 2)},  // Ctrl-Left: the terminal description's own key
      {"\033[1~", std::string("\0G", 2)},    // Home from tmux
      {"\033[[A", std::string("\0;", 2)},    // F1 from the Linux console: taught to curses
      {"\033OA", std::string("\0H", 2)},     {"\033[21~", std::string("\0D", 2)},
      {"\033h", std::string("\0#", 2)},      {"\0330", std::string("\0\x81", 2)},
      {"\x7f", "\b"},  {"\r", "\r"},  {"\x03", "\x03"},  {"\x1a", "\x1a"},
      {"\xC3\xA9", "\x82"},  {"\033", "\033"},
  };
  Pty pty;
  Terminal term(OnPty(pty));
  EXPECT_EQ(term.Fd(), -1);
  term.Begin();
  ASSERT_GE(term.Fd(), 0);
  for (const Case& t : cases) {
    pty.Type(t.sent);
    EXPECT_EQ(ReadKeys(term, t.want.size()), t.want) << testing::PrintToString(t.sent);
  }
  EXPECT_FALSE(term.KeyPressed());
  term.End();
  EXPECT_EQ(term.Fd(), -1);
}

TEST(TerminalHandBack, TtyModesComeBackExactlyAndLinesStayOrdinary) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  Terminal term(OnPty(pty));
  term.PrintLine("\xFE Starting");
  EXPECT_EQ(pty.Take(), "■ Starting\r\n");

  term.Begin();
  termios during{};
  tcgetattr(pty.slave(), &during);
  EXPECT_FALSE(during.c_lflag & ISIG) << "Ctrl-C would be a signal";
  EXPECT_FALSE(during.c_lflag & ECHO);
  const std::string begin = pty.Take();
  // The alternate screen is left again at once, so the start-up lines above stay.
  const size_t enter = begin.rfind("\033[?1049h");
  if (enter != std::string::npos) {
    EXPECT_NE(begin.find("\033[?1049l", enter), std::string::npos);
  }
  term.PrintLine("not while the screen is up");

  term.End();
  term.PrintLine("Parlance Exited");
  const std::string end = pty.Take();
  EXPECT_EQ(end.find("1049"), std::string::npos);
  EXPECT_EQ(end.find("not while"), std::string::npos);
  EXPECT_NE(end.find("Parlance Exited\r\n"), std::string::npos);

  termios after{};
  tcgetattr(pty.slave(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

TEST(TerminalHeadless, WithoutATerminalTheModelRunsAndNoKeyArrives) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  TerminalSetup s;
  s.in_fd = s.out_fd = pipe_fds[1];
  s.tty_path = "/nonexistent/tty";
  Terminal term(s);
  term.PrintLine("usage line");
  char buf[64] = {};
  EXPECT_EQ(read(pipe_fds[0], buf, sizeof buf), 11);
  EXPECT_STREQ(buf, "usage line\n");

  term.Begin();
  EXPECT_TRUE(term.Active());
  EXPECT_TRUE(term.Headless());
  EXPECT_EQ(term.Fd(), -1);
  EXPECT_FALSE(term.KeyPressed());
  Console console;
  console.Write("\a");
  term.Present(console);
  EXPECT_EQ(console.TakeBells(), 0);
  term.End();
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// When the caller's line is on standard I/O nothing of the console may go
// there: it moves to the controlling terminal, or goes headless when that
// is the same device.
TEST(TerminalAvoidStdio, ConsoleMovesToAnotherTerminalOrGoesHeadless) {
  Pty stdio, other;
  for (const bool same : {true, false}) {
    TerminalSetup s = OnPty(stdio);
    s.tty_path = same ? stdio.path() : other.path();
    Terminal term(s);
    term.AvoidStdio();
    term.PrintLine("operator only");
    term.Begin();
    Console console;
    console.Write("screen text");
    term.Present(console);
    EXPECT_EQ(term.Headless(), same);
    term.End();
    EXPECT_EQ(stdio.Take(), "") << "same=" << same;
    if (!same) {
      const std::string moved = other.Take();
      EXPECT_NE(moved.find("operator only"), std::string::npos);
      EXPECT_NE(moved.find("screen text"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace parlance
