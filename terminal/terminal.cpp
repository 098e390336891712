// Terminal: ncursesw set-up and hand-back, the renderer and key reading.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "terminal/terminal.h"
#include "fdio/fdio.h"

#include <ncursesw/curses.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <optional>
#include <sys/sysmacros.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/cp437.h"
#include "terminal/keymap.h"
#include "terminal/terminfo_probe.h"
#include "posix/terminal_restore.h"

namespace parlance {
namespace {

constexpr int kEscDelayMs = 25;
// How long the terminal gets to take the last bytes before it changes
// hands (a shell, the end of the run).
constexpr int kHandOverMs = 1000;
// Room in curses' pipe for the largest picture (every cell its own colours)
// many times over: curses writes it whole before the door reads it back.
constexpr int kCursesPipeBytes = 1 << 20;
constexpr std::string_view kOff = "the local screen stays off; reach the door with parlance-console attach";
// PC colour numbers in curses' (ANSI) order.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Written where a stalled terminal cannot hold the door: a terminal gets
// what it takes within the hand-over time, a file or a pipe all of it.
void WriteToTerminal(int fd, std::string_view s) {
  if (!isatty(fd)) {
    WriteAll(fd, s);
    return;
  }
  TtyOutput out;
  out.Attach(fd);
  out.Append(s);
  out.Drain(kHandOverMs);
}

// The modes the door runs the terminal in, as curses' raw() and noecho()
// would set them: curses draws into a pipe and cannot set them itself.
termios ProgramModes(const termios& found) {
  termios t = found;
  t.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
  t.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | BRKINT | PARMRK);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// Curses' end of a pipe the door reads back: its write end blocking, out of
// the standard descriptors' way; the read end non-blocking.
bool CursesPipe(int& read_end, int& write_end) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  write_end = fcntl(p[1], F_DUPFD_CLOEXEC, 3);
  close(p[1]);
  if (write_end < 0) {
    close(p[0]);
    return false;
  }
  read_end = p[0];
  fcntl(read_end, F_SETFL, fcntl(read_end, F_GETFL) | O_NONBLOCK);
  fcntl(read_end, F_SETPIPE_SZ, kCursesPipeBytes);
  return true;
}

// The terminal device a descriptor stands for. /dev/tty is a device of its
// own (5,0) that the kernel redirects to the controlling terminal: only
// TIOCGDEV tells which terminal that is.
std::optional<dev_t> TerminalDevice(int fd) {
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
  unsigned int dev = 0;
  // The kernel's encoding: minor's low byte, the major, then minor's high bits.
  if (ioctl(fd, TIOCGDEV, &dev) == 0) return makedev((dev & 0xfff00) >> 8, (dev & 0xff) | ((dev >> 12) & 0xfff00));
  return st.st_rdev;
}

bool SameDevice(int a, int b) {
  const auto da = TerminalDevice(a), db = TerminalDevice(b);
  return da && db && *da == *db;
}

// One open file, or one terminal reached by two names (/dev/tty and its pts).
bool SameFile(int a, int b) {
  struct stat sa{}, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) || SameDevice(a, b);
}

// Glyphs are drawn as Unicode whatever the operator's locale says.
void UseUtf8Locale() {
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0)) return;
  if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "C.utf8");
}

std::string Capability(const char* name) {
  char* s = tigetstr(name);
  return (s && s != reinterpret_cast<char*>(-1)) ? std::string(s) : std::string();
}

// ncurses queues the switch to the alternate screen inside newterm(). That
// screen would take the start-up lines and the closing line with it, so it is
// switched back at once and both capabilities are emptied for the rest of
// the session. Returns the bytes that switch back.
std::string DropAlternateScreen() {
  const std::string back = Capability("rmcup");
  for (const char* name : {"smcup", "rmcup"}) {
    char* s = tigetstr(name);
    if (s && s != reinterpret_cast<char*>(-1)) s[0] = '\0';
  }
  return back;
}

// The lines already on the terminal move up into its scrollback, so the
// run's screen does not wipe them.
std::string ScrollOldLinesAway(int fd) {
  winsize ws{};
  const int rows = (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) ? ws.ws_row : kScreenRows;
  return std::string(size_t(rows), '\n');
}

void RestoreAtExit() { RestoreTerminalNow(); }

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The cursor-shape sequence (DECSCUSR) and the one that puts the terminal's
// own shape back: the description's Ss and Se where it has them, else the
// xterm form for the families known to take it; none for the rest.
void FindCursorStyle(std::string& set, std::string& reset) {
  set = Capability("Ss");
  reset = Capability("Se");
  const char* name = termname();
  const std::string_view term = name ? name : "";
  if (set.empty() && (StartsWith(term, "xterm") || StartsWith(term, "vte"))) set = "\x1b[%p1%d q";
  if (!set.empty() && reset.empty()) reset = "\x1b[0 q";
}

}  // namespace

TerminalSetup TerminalSetup::FromEnvironment() {
  TerminalSetup s;
  const char* no_color = getenv("NO_COLOR");
  s.no_color = no_color && *no_color;
  const char* meta = getenv("PARLANCE_META");
  s.meta_high_bit = meta && std::string_view(meta) == "8bit";
  return s;
}

Terminal::Terminal(TerminalSetup setup) : setup_(std::move(setup)) {}

Terminal::~Terminal() {
  End();
  if (tty_fd_ >= 0) close(tty_fd_);
}

void Terminal::AvoidStdio() {
  if (avoid_stdio_) return;
  avoid_stdio_ = true;
  if (opening_due_) {
    // Not opened yet: the hold moves to the terminal the screen will use.
    ReleaseKeys();
    HoldKeys();
    return;
  }
  if (!screen_ || (in_fd_ != setup_.in_fd && out_fd_ != setup_.out_fd)) return;
  // The console sits on the caller's line: leave it without a word (anything
  // written now would reach the caller) and reopen it where it belongs.
  CloseScreen(false);
  OpenScreen();
}

bool Terminal::ChooseTerminal(int& in, int& out) {
  if (!avoid_stdio_ && isatty(setup_.in_fd) && isatty(setup_.out_fd)) {
    in = setup_.in_fd;
    out = setup_.out_fd;
    return true;
  }
  if (tty_fd_ < 0) {
    tty_fd_ = open(setup_.tty_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty_fd_ < 0) return false;
  }
  if (avoid_stdio_ && (SameDevice(tty_fd_, setup_.in_fd) || SameDevice(tty_fd_, setup_.out_fd))) {
    return false;
  }
  in = out = tty_fd_;
  return true;
}

int Terminal::LineFd() {
  if (!avoid_stdio_) return setup_.out_fd;
  int in = -1, out = -1;
  return ChooseTerminal(in, out) ? out : -1;
}

void Terminal::Begin() {
  if (active_) return;
  active_ = true;
  keys_.clear();
  opening_due_ = true;
  HoldKeys();
}

// Until the screen opens, keys typed are already keys: not a line the tty
// edits, echoes and turns CR into LF in. curses sets its own modes later.
void Terminal::HoldKeys() {
  int in = -1, out = -1;
  if (!ChooseTerminal(in, out) || tcgetattr(out, &saved_) != 0) return;
  termios keys = saved_;
  keys.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
  keys.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  ArmTerminalRestore(out, saved_, {});
  if (tcsetattr(out, TCSANOW, &keys) != 0) {
    DisarmTerminalRestore();
    return;
  }
  held_fd_ = out;
}

// The modes Begin found go back when no screen follows.
void Terminal::ReleaseKeys() {
  if (held_fd_ < 0) return;
  DisarmTerminalRestore();
  tcsetattr(held_fd_, TCSANOW, &saved_);
  held_fd_ = -1;
}

bool Terminal::Ready() {
  if (opening_due_) {
    opening_due_ = false;
    if (!OpenScreen()) ReleaseKeys();
  }
  return screen_ != nullptr;
}

void Terminal::BeginFullScreen() {
  if (active_) return;
  full_screen_ = true;
  Begin();
}

void Terminal::End() {
  if (!active_) return;
  active_ = false;
  opening_due_ = false;
  keys_.clear();
  CloseScreen(true);
  ReleaseKeys();
  full_screen_ = false;
}

bool Terminal::OpenScreen() {
  int in = -1, out = -1;
  if (!ChooseTerminal(in, out)) return false;
  UseUtf8Locale();
  // Begin's hold kept the modes found before it.
  if (held_fd_ != out) {
    ReleaseKeys();
    if (tcgetattr(out, &saved_) != 0) return false;
  }
  const std::string type = TerminalType(out);
  if (type.empty()) return false;
  output_.Attach(out);
  // A run leaves its picture in the terminal; a full-screen session takes
  // the alternate screen and leaves the terminal's lines alone.
  if (!full_screen_) output_.Append(ScrollOldLinesAway(out));

  int pipe_in = -1, pipe_out = -1;
  FILE* ofp = CursesPipe(pipe_in, pipe_out) ? fdopen(pipe_out, "w") : nullptr;
  if (!ofp && pipe_out >= 0) close(pipe_out);
  FILE* ifp = fdopen(dup(in), "r");
  SCREEN* scr = (ofp && ifp) ? newterm(type.c_str(), ofp, ifp) : nullptr;
  if (!scr) {
    if (ofp) fclose(ofp);
    if (ifp) fclose(ifp);
    if (pipe_in >= 0) close(pipe_in);
    output_.Detach();
    return false;
  }
  set_term(scr);
  screen_ = scr;
  in_file_ = ifp;
  out_file_ = ofp;
  curses_pipe_ = pipe_in;
  in_fd_ = in;
  out_fd_ = out;
  program_ = ProgramModes(saved_);
  tcsetattr(out, TCSANOW, &program_);
  FollowSize();

  const std::string leave_alternate = full_screen_ ? std::string() : DropAlternateScreen();
  FindCursorStyle(cursor_style_, cursor_style_reset_);
  raw();  // Ctrl-C, Ctrl-Z, Ctrl-S are keys
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  // No look at the keyboard in the middle of every screen update: keys are
  // read when the door asks for them, and a refresh costs no extra polls.
  typeahead(-1);
  SetUpColors();
  RegisterKeys();

  refresh();  // sends the queued set-up, then leave the alternate screen again
  // Until curses has once come back from endwin it flushes its output after
  // every cursor move; one round trip now makes each picture one write.
  endwin();
  refresh();
  SendCurses();
  output_.Append(leave_alternate);
  output_.Send();
  clearok(curscr, TRUE);

  static bool exit_hook = false;
  if (!exit_hook) exit_hook = std::atexit(RestoreAtExit) == 0;
  // The door's own non-blocking file: a handler never waits on a terminal
  // that stopped reading.
  ArmTerminalRestore(output_.Attached() ? output_.Fd() : out, saved_,
                     Capability("rmkx") + Capability("sgr0") + Capability("cnorm") + cursor_style_reset_ +
                         (full_screen_ ? Capability("rmcup") : std::string("\r\n")),
                     (full_screen_ ? Capability("smcup") : std::string()) + Capability("smkx"));
  resumes_seen_ = TerminalResumeCount();

  shown_valid_ = false;
  cursor_visibility_ = -1;
  cursor_style_shown_ = -1;
  resized_ = false;
  return true;
}

// The terminal type, when it has a description here; else the first
// fallback that has one, said once; empty when none has, or the type's own
// cannot draw a screen: no screen, and the door is reached through its
// console socket.
std::string Terminal::TerminalType(int out) {
  const char* env_term = getenv("TERM");
  const std::string wanted = !setup_.term.empty() ? setup_.term : env_term ? env_term : "";
  switch (LookUpTerminfo(wanted, out)) {
    case TerminfoEntry::kUsable: return wanted;
    case TerminfoEntry::kCannotDraw:
      // Known, but with no cursor to place (an editor's shell buffer, a
      // printer): any picture would be garbage there.
      SayOnce(out, "Parlance: TERM=" + wanted + " cannot show the local screen, " + std::string(kOff));
      return {};
    case TerminfoEntry::kMissing: break;
  }
  const std::string named =
      "Parlance: " + (wanted.empty() ? std::string("TERM is not set") : "no terminal description for TERM=" + wanted);
  for (const TerminalSetup::Fallback& f : setup_.fallbacks) {
    if (!StartsWith(wanted, f.family) || f.term == wanted ||
        LookUpTerminfo(f.term, out) != TerminfoEntry::kUsable)
      continue;
    SayOnce(out, named + ", the local screen uses " + f.term);
    return f.term;
  }
  SayOnce(out, named + ", " + std::string(kOff));
  return {};
}

// On the terminal as a line of its own (the CR added by the tty where it
// adds one), and on standard error when that is elsewhere.
void Terminal::SayOnce(int out, const std::string& line) {
  if (type_said_) return;
  type_said_ = true;
  termios modes{};
  const bool tty_adds_cr = tcgetattr(out, &modes) == 0 && (modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR);
  WriteToTerminal(out, line + (tty_adds_cr ? "\n" : "\r\n"));
  if (!SameFile(out, 2)) PrintError(line);
}

void Terminal::CloseScreen(bool hand_back) {
  if (!screen_) return;
  DisarmTerminalRestore();
  // The modes go back at once, not once the output drained (TCSADRAIN):
  // a terminal that stopped reading would hold the door for ever.
  if (hand_back && full_screen_) {
    // endwin leaves the alternate screen: the terminal's lines come back.
    endwin();
    SendCurses();
    tcsetattr(out_fd_, TCSANOW, &saved_);
    output_.Append(cursor_style_reset_);
  } else if (hand_back) {
    // Leave the cursor on the first line below the picture, or on a fresh
    // last line, so what follows starts under it.
    const int lines = LINES;
    const bool below = lines > kScreenRows;
    endwin();
    SendCurses();
    tcsetattr(out_fd_, TCSANOW, &saved_);
    output_.Append(cursor_style_reset_);
    const char* cup = tigetstr("cup");
    if (cup && cup != reinterpret_cast<char*>(-1)) {
      output_.Append(tiparm(cup, below ? kScreenRows : lines - 1, 0));
    }
    if (!below) output_.Append("\r\n");
  } else {
    tcsetattr(out_fd_, TCSANOW, &saved_);
  }
  if (hand_back) output_.Drain(kHandOverMs);
  output_.Detach();
  delscreen(screen_);
  fclose(static_cast<FILE*>(out_file_));
  fclose(static_cast<FILE*>(in_file_));
  close(curses_pipe_);
  curses_pipe_ = -1;
  screen_ = nullptr;
  held_fd_ = -1;  // its modes went back above
  in_file_ = out_file_ = nullptr;
  in_fd_ = out_fd_ = -1;
}

void Terminal::SetUpColors() {
  colors_ = Colors::kMono;
  if (setup_.no_color || !has_colors() || start_color() != OK) return;
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    colors_ = Colors::kSixteen;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        init_pair(short(1 + bg * 16 + fg), short(kCursesColor[fg & 7] + (fg & 8)), kCursesColor[bg]);
      }
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // The Linux console, screen, tmux and plain xterm have 64 pairs, pair 0
    // among them: that one is made white on black, the rest set here.
    colors_ = Colors::kEight;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        if (const short pair = EightColorPair(fg, bg)) init_pair(pair, kCursesColor[fg], kCursesColor[bg]);
      }
    }
  }
}

short Terminal::EightColorPair(int fg, int bg) { return short(bg * 8 + (7 - (fg & 7))); }

// Every sequence the key table knows becomes one key code: the terminal's own
// where its description has the sequence, a free code taught with define_key
// where it does not. Keys only the description knows keep curses' meaning.
void Terminal::RegisterKeys() {
  code_keys_ = {
      {KEY_UP, ExtendedKey(scan::kUp)},       {KEY_DOWN, ExtendedKey(scan::kDown)},
      {KEY_LEFT, ExtendedKey(scan::kLeft)},   {KEY_RIGHT, ExtendedKey(scan::kRight)},
      {KEY_HOME, ExtendedKey(scan::kHome)},   {KEY_END, ExtendedKey(scan::kEnd)},
      {KEY_PPAGE, ExtendedKey(scan::kPgUp)},  {KEY_NPAGE, ExtendedKey(scan::kPgDn)},
      {KEY_IC, ExtendedKey(scan::kIns)},      {KEY_DC, ExtendedKey(scan::kDel)},
      {KEY_BTAB, ExtendedKey(scan::kShiftTab)}, {KEY_F(11), ExtendedKey(scan::kF11)},
      {KEY_F(12), ExtendedKey(scan::kF12)},   {KEY_BACKSPACE, "\b"},
      {KEY_ENTER, "\r"},
  };
  for (int n = 0; n < 10; ++n) code_keys_[KEY_F(n + 1)] = ExtendedKey(uint8_t(scan::kF1 + n));

  int next_free = KEY_MAX + 1;
  for (const std::string& seq : KnownKeySequences()) {
    int code = key_defined(seq.c_str());
    if (code < 0) continue;  // a prefix of longer sequences: left alone
    if (code == 0) {
      while (has_key(next_free) || code_keys_.count(next_free)) ++next_free;
      code = next_free;
      if (define_key(seq.c_str(), code) != OK) continue;
    }
    code_keys_[code] = PcKeyBytes(seq);
  }
}

void Terminal::DrainInput() {
  wint_t wc = 0;
  for (;;) {
    const int kind = wget_wch(stdscr, &wc);
    if (kind == ERR) return;
    if (kind == KEY_CODE_YES) {
      if (int(wc) == KEY_RESIZE) {
        resized_ = true;
        continue;
      }
      const auto it = code_keys_.find(int(wc));
      if (it != code_keys_.end()) keys_.insert(keys_.end(), it->second.begin(), it->second.end());
    } else if (const uint8_t scan = setup_.meta_high_bit ? MetaScan(char32_t(wc)) : 0) {
      const std::string key = ExtendedKey(scan);
      keys_.insert(keys_.end(), key.begin(), key.end());
    } else if (const auto key = PcKeyForChar(char32_t(wc))) {
      keys_.push_back(*key);
    }
  }
}

bool Terminal::SendCurses() {
  char buf[16384];
  for (;;) {
    const ssize_t n = read(curses_pipe_, buf, sizeof buf);
    if (n > 0) {
      output_.Append(std::string_view(buf, size_t(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return output_.Send();
}

// Curses' output is a pipe, so it cannot ask the terminal its size: the
// door does, at every picture, and a new size redraws the whole screen.
void Terminal::FollowSize() {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row == LINES && ws.ws_col == COLS) return;
  resizeterm(ws.ws_row, ws.ws_col);
  resized_ = true;
}

bool Terminal::KeyPressed() {
  if (keys_.empty() && screen_) DrainInput();
  return !keys_.empty();
}

uint8_t Terminal::ReadKey() {
  if (keys_.empty()) return 0;
  const uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

int Terminal::Suspend() {
  if (!Ready()) return -1;
  if (suspended_++ > 0) return out_fd_;
  // The terminal gets the modes it had before the run, and the last of the
  // picture before the program's first byte.
  endwin();
  SendCurses();
  tcsetattr(out_fd_, TCSANOW, &saved_);
  output_.Append(Capability("sgr0") + Capability("cnorm") + cursor_style_reset_ + Capability("clear"));
  output_.Drain(kHandOverMs);
  return out_fd_;
}

void Terminal::Resume() {
  if (suspended_ == 0 || --suspended_ > 0 || !screen_) return;
  tcsetattr(out_fd_, TCSANOW, &program_);
  keypad(stdscr, TRUE);
  SendCurses();
  clearok(curscr, TRUE);
  shown_valid_ = false;
  cursor_style_shown_ = -1;  // the lent terminal had its own shape back
  keys_.clear();
}

void Terminal::RedrawAfterStop() {
  resumes_seen_ = TerminalResumeCount();
  clearok(curscr, TRUE);
  shown_valid_ = false;
  // The hand-back showed the terminal's normal cursor: curses is told so,
  // and the door's visibility and shape go out again.
  curs_set(1);
  cursor_visibility_ = 1;
  cursor_style_shown_ = -1;
}

void Terminal::PrintLine(std::string_view cp437) {
  if (active_ && !suspended_) return;  // the run's screen shows it
  const int fd = suspended_ ? out_fd_ : LineFd();
  if (fd < 0) return;
  // A BEL in a line rings, as it does on the console; it is no glyph.
  std::string text;
  bool bell = false;
  for (char c : cp437) {
    if (c == '\a')
      bell = true;
    else
      text += c;
  }
  WriteToTerminal(fd, (bell && isatty(fd) ? "\a" : "") + Cp437ToUtf8(text) + "\n");
}

void Terminal::SetCursorStyle(int style) {
  if (style == cursor_style_shown_ || cursor_style_.empty()) return;
  cursor_style_shown_ = style;
  // After curses' refresh, which writes straight to the descriptor too.
  if (const char* bytes = tiparm(cursor_style_.c_str(), style)) output_.Append(bytes);
}

void Terminal::PrintError(std::string_view cp437) {
  // Standard error on the caller's terminal is the caller's line.
  if (avoid_stdio_ && (SameFile(2, setup_.in_fd) || SameFile(2, setup_.out_fd))) return;
  WriteToTerminal(2, Cp437ToUtf8(cp437) + "\n");
}

void Terminal::PrintWarning(std::string_view cp437) {
  // Where PrintLine's text lands: nowhere while the screen shows the run.
  const int line = active_ && !suspended_ ? (Ready() ? out_fd_ : -1) : LineFd();
  PrintLine(cp437);
  if (line >= 0 && SameFile(line, 2)) return;
  PrintError(cp437);
}

void Terminal::Beep() {
  if (Ready()) {
    // A terminal still taking the last picture misses the bell.
    if (suspended_ || !SendCurses()) return;
    beep();
    SendCurses();
    return;
  }
  if (active_) return;
  const int fd = LineFd();
  if (fd >= 0 && isatty(fd)) WriteToTerminal(fd, "\a");
}

}  // namespace parlance
