// The terminal against pseudo-terminals: what the renderer writes, keys as
// real terminals send them, the hand-back of the tty, and the headless and
// moved-off-stdio cases.
#include "terminal/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <random>
#include <set>
#include <termios.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "util/cp437.h"
#include "tests/platform/pty_terminal.h"
#include "windows/console.h"

namespace parlance {
namespace {

using namespace std::chrono_literals;
using pty_test::OnPty;
using pty_test::Parse;
using pty_test::Parsed;
using pty_test::PresentWhole;
using pty_test::Pty;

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
  PresentWhole(term, console);
  const Parsed first = Parse(pty.Take());
  EXPECT_TRUE(first.problems.empty()) << testing::PrintToString(first.problems);
  const std::set<char32_t> drawn(first.text.begin(), first.text.end());
  for (char32_t u : want) EXPECT_TRUE(drawn.count(u)) << "glyph U+" << std::hex << uint32_t(u) << " missing";
  std::set<char32_t> glyphs;
  for (int b = 0; b < 256; ++b) glyphs.insert(Cp437ToUnicode(uint8_t(b)));
  for (char32_t u : drawn) EXPECT_TRUE(glyphs.count(u)) << "stray U+" << std::hex << uint32_t(u);

  PresentWhole(term, console);
  EXPECT_EQ(pty.Take(), "");

  console.SetCell(10, 10, 0x03, 0x4E);
  PresentWhole(term, console);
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
    PresentWhole(term, console);
    EXPECT_EQ(console.mono, no_color);
    term.End();
  }
}

TEST(TerminalRender, BellsRingOnceTheyArePresented) {
  Pty pty;
  Terminal term(OnPty(pty));
  term.Begin();
  Console console;
  PresentWhole(term, console);
  pty.Take();
  console.Write("\a");
  PresentWhole(term, console);
  EXPECT_NE(pty.Take().find('\a'), std::string::npos);
  PresentWhole(term, console);
  EXPECT_EQ(pty.Take(), "");
  term.End();
}

TEST(TerminalRender, ASmallTerminalAsksForEightyByTwentyFive) {
  Pty pty(20, 60);
  Terminal term(OnPty(pty));
  term.Begin();
  Console console;
  console.Write("top line");
  PresentWhole(term, console);
  const std::string out = pty.Take();
  EXPECT_NE(out.find("80x25"), std::string::npos);
  EXPECT_NE(out.find("top line"), std::string::npos);
  term.End();
}

// On fewer than 25 rows the status line keeps the last row, the rows above
// follow the cursor, and the size notice stays off the status line.
TEST(TerminalRender, AShortTerminalKeepsTheStatusLineAndTheCursorsRow) {
  const auto label = [](int y) { return (y < 10 ? "r0" : "r") + std::to_string(y); };
  for (unsigned short rows : {24, 23}) {
    SCOPED_TRACE(rows);
    Pty pty(rows, 80);
    Terminal term(OnPty(pty));
    term.Begin();
    Console console;
    for (int y = 1; y < kScreenRows; ++y) {
      console.GotoXY(1, y);
      console.Write(label(y));
    }
    console.GotoXY(1, kScreenRows);
    console.Write("STATUS LINE");
    console.GotoXY(4, 24);
    PresentWhole(term, console);
    std::string out = pty.Take();
    EXPECT_NE(out.find("STATUS LINE"), std::string::npos);
    EXPECT_NE(out.find("r24"), std::string::npos) << "the cursor's row";
    EXPECT_EQ(out.find("r01"), std::string::npos) << "the top row makes room";
    EXPECT_EQ(out.find("80x25"), std::string::npos) << "no notice over the status line";
    EXPECT_NE(out.find(label(kScreenRows - rows + 1)), std::string::npos) << "as many rows as fit";
    EXPECT_EQ(out.find(label(kScreenRows - rows)), std::string::npos);

    console.GotoXY(4, 1);
    PresentWhole(term, console);
    out = pty.Take();
    EXPECT_NE(out.find("r01"), std::string::npos) << "the view follows the cursor up";
    EXPECT_NE(out.find("STATUS LINE"), std::string::npos);
    term.End();
  }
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
      // The chat's hot keys Alt-J, Alt-L, Alt-U, and Alt with Shift.
      {"\033j", std::string("\0$", 2)},      {"\033l", std::string("\0&", 2)},
      {"\033u", std::string("\0\x16", 2)},   {"\033H", std::string("\0#", 2)},
      {"\x7f", "\b"},  {"\r", "\r"},  {"\x03", "\x03"},  {"\x1a", "\x1a"},
      {"\xC3\xA9", "\x82"},  {"\033", "\033"},
  };
  Pty pty;
  Terminal term(OnPty(pty));
  EXPECT_EQ(term.Fd(), -1);
  term.Begin();
  ASSERT_FALSE(term.Headless());  // the first question that needs the screen opens it
  ASSERT_GE(term.Fd(), 0);
  for (const Case& t : cases) {
    pty.Type(t.sent);
    EXPECT_EQ(ReadKeys(term, t.want.size()), t.want) << testing::PrintToString(t.sent);
  }
  EXPECT_FALSE(term.KeyPressed());
  term.End();
  EXPECT_EQ(term.Fd(), -1);
}

// Begin leaves curses' set-up to the first picture, so the caller's first
// bytes need not wait for it; keys typed meanwhile are keys all the same (no
// echo, CR stays CR), and a run that never showed a picture gives the
// modes back as found.
TEST(TerminalKeys, KeysTypedBeforeTheFirstPictureAreKeys) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  {
    Terminal term(OnPty(pty));
    term.Begin();
    EXPECT_EQ(term.Fd(), -1) << "set up at the first picture, not at Begin";
    EXPECT_EQ(pty.Take(), "") << "nothing written before the first picture";
    pty.Type("a\r\x03");
    EXPECT_EQ(pty.Take(), "") << "the tty echoed a key";
    Console console;
    PresentWhole(term, console);
    ASSERT_GE(term.Fd(), 0);
    EXPECT_EQ(ReadKeys(term, 3), "a\r\x03");
    term.End();
  }
  for (bool present : {false, true}) {
    Terminal term(OnPty(pty));
    term.Begin();
    if (present) {
      Console console;
      PresentWhole(term, console);
    }
    term.End();
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << present;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << present;
  }
}

// Alt as the eighth bit arrives UTF-8 encoded from a UTF-8 terminal: a hot
// key when the operator says the terminal sends it so, a letter otherwise.
TEST(TerminalKeys, MetaAsTheEighthBitOnlyWhenAskedFor) {
  for (bool meta : {false, true}) {
    Pty pty;
    TerminalSetup setup = OnPty(pty);
    setup.meta_high_bit = meta;
    Terminal term(setup);
    term.Begin();
    ASSERT_FALSE(term.Headless());
    pty.Type("\xC3\xA8");  // U+00E8: Meta-h, or e grave
    EXPECT_EQ(ReadKeys(term, meta ? 2 : 1), meta ? std::string("\0#", 2) : std::string("\x8A")) << meta;
    term.End();
  }
}

TEST(TerminalHandBack, TtyModesComeBackExactlyAndLinesStayOrdinary) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  Terminal term(OnPty(pty));
  term.PrintLine("\xFE Starting");
  EXPECT_EQ(pty.Take(), "■ Starting\r\n");
  term.PrintLine("\x07Sorry");
  EXPECT_EQ(pty.Take(), "\aSorry\r\n") << "BEL rings and draws no glyph";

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
  PresentWhole(term, console);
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
    PresentWhole(term, console);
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

// Standard error pointed elsewhere for the life of the object.
struct StderrTo {
  explicit StderrTo(int fd) : saved(dup(2)) { dup2(fd, 2); }
  ~StderrTo() {
    dup2(saved, 2);
    close(saved);
  }
  int saved;
};

std::string TakeFrom(int fd) {
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, std::size_t(n));
  return got;
}

// A warning reaches the ordinary terminal and standard error, once where
// they are one file, and never the caller's line when standard error is it.
TEST(TerminalWarning, LineAndStandardErrorOnceEachNeverTheCallersLine) {
  const struct {
    const char* name;
    bool err_is_line, stdio_caller;
    const char* on_line;
    const char* on_err;
  } cases[] = {
      {"apart", false, false, "warned\n", "warned\n"},
      {"one file", true, false, "warned\n", ""},
      {"the caller on standard I/O and error", true, true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int line[2], err[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, err), 0);
    TerminalSetup s;
    s.in_fd = s.out_fd = line[0];
    s.tty_path = "/nonexistent/tty";
    {
      StderrTo redirect(c.err_is_line ? line[0] : err[0]);
      Terminal term(s);
      if (c.stdio_caller) term.AvoidStdio();
      term.PrintWarning("warned");
    }
    EXPECT_EQ(TakeFrom(line[1]), c.on_line);
    EXPECT_EQ(TakeFrom(err[1]), c.on_err);
    for (int fd : {line[0], line[1], err[0], err[1]}) close(fd);
  }
}

// A type with no description here takes the closest one there is; with none
// at all, or one too poor to draw with, the door runs headless and the
// terminal is as it was. Each is said once a run, on the terminal and on
// standard error.
TEST(TerminalType, AnUnknownTypeFallsBackOrRunsHeadlessSaidOnce) {
  const std::string kOff = "the local screen stays off; reach the door with parlance-console attach";
  const std::string kNone = "Parlance: no terminal description for TERM=";
  const struct {
    const char* term;
    bool fallbacks;
    std::string line;
    bool headless;
  } cases[] = {
      {"xterm-kitty", true, kNone + "xterm-kitty, the local screen uses xterm-256color", false},
      {"parlance-no-such-terminal", true, kNone + "parlance-no-such-terminal, the local screen uses ansi", false},
      {"parlance-no-such-terminal", false, kNone + "parlance-no-such-terminal, " + kOff, true},
      {"dumb", true, "Parlance: TERM=dumb cannot show the local screen, " + kOff, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    Pty pty;
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    TerminalSetup s = OnPty(pty);
    s.term = c.term;
    if (!c.fallbacks) s.fallbacks.clear();
    int err[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, err), 0);
    std::string shown;
    {
      StderrTo redirect(err[0]);
      Terminal term(s);
      for (int run = 0; run < 2; ++run) {
        term.Begin();
        Console console;
        term.Present(console);
        EXPECT_EQ(term.Headless(), c.headless);
        term.End();
        shown += pty.Take();
      }
    }
    const std::string& line = c.line;
    const auto at = shown.find(line + "\r\n");
    EXPECT_NE(at, std::string::npos) << testing::PrintToString(shown);
    EXPECT_EQ(shown.find(line, at + 1), std::string::npos) << "said once";
    EXPECT_EQ(TakeFrom(err[1]), line + "\n");
    if (c.headless) {
      EXPECT_EQ(shown, line + "\r\n") << "nothing else";
    }
    termios after{};
    tcgetattr(pty.slave(), &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    for (int fd : err) close(fd);
  }
}

}  // namespace
}  // namespace parlance
