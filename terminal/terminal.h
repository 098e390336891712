// The operator's terminal through ncursesw: presents the screen model and
// reads keys in the PC convention. Without a terminal it runs headless: the
// model still works, nothing is shown and no key arrives.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <termios.h>
#include <unordered_map>
#include <vector>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "terminal/tty_output.h"
#include "windows/console.h"

struct screen;  // ncurses' SCREEN

namespace parlance {

struct TerminalSetup {
  int in_fd = 0;    // the terminal unless the caller's line is on standard I/O
  int out_fd = 1;
  std::string tty_path = "/dev/tty";  // the controlling terminal
  std::string term;                   // terminal type; empty means $TERM
  bool no_color = false;              // NO_COLOR asks for monochrome
  // PARLANCE_META=8bit: the terminal sends Alt as the eighth bit, so those
  // characters are Alt keys rather than accented letters.
  bool meta_high_bit = false;
  // Descriptions tried in turn when the terminal type has none here; a
  // family ("xterm-") limits one to the types it stands in for.
  struct Fallback {
    std::string family;
    std::string term;
  };
  std::vector<Fallback> fallbacks = {{"xterm-", "xterm-256color"}, {"", "ansi"}, {"", "vt100"}};
  static TerminalSetup FromEnvironment();
};

class Terminal final : public Display, public Keyboard {
 public:
  explicit Terminal(TerminalSetup setup = TerminalSetup::FromEnvironment());
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes the terminal at the first picture (Present) or the first question
  // that needs it, not at once: whatever the door queued for the caller
  // before its first wait leaves before the terminal is set up.
  void Begin() override;
  // On the terminal's alternate screen, as full-screen editors run: End
  // brings the terminal's own lines back and nothing of the form stays.
  void BeginFullScreen() override;
  void End() override;
  bool Active() const override { return active_; }
  void Present(Console& console) override;
  void PrintLine(std::string_view cp437) override;
  void Beep() override;
  int Suspend() override;
  void Resume() override;

  bool KeyPressed() override;
  bool Buffered() override { return !keys_.empty(); }
  uint8_t ReadKey() override;
  int Fd() const override { return screen_ ? in_fd_ : -1; }
  // Room on it (POLLOUT) is due while a picture waits to go out.
  int PendingOutputFd() const override { return screen_ ? output_.PendingFd() : -1; }
  void SendPending() override {
    if (screen_) output_.Send();
  }

  // The caller's line is on standard input/output: from now on the console
  // is the controlling terminal when that is another device, else headless.
  void AvoidStdio();
  bool Headless() override { return active_ && !Ready(); }
  // Never onto the caller's line, when standard error is that line.
  void PrintError(std::string_view cp437) override;
  void PrintWarning(std::string_view cp437) override;

 private:
  enum class Colors { kMono, kEight, kSixteen };

  int suspended_ = 0;  // Suspend calls not yet resumed

  bool OpenScreen();
  std::string TerminalType(int out);  // the description to draw with; empty: none
  void SayOnce(int out, const std::string& line);  // about the terminal type
  bool Ready();  // opens the screen Begin asked for; true when there is one
  void HoldKeys();
  void ReleaseKeys();
  void CloseScreen(bool hand_back);
  bool ChooseTerminal(int& in, int& out);
  int LineFd();  // where PrintLine writes, -1 for nowhere
  void SetUpColors();
  // The pair of a PC foreground's dim half on a background where only 8
  // colours and 64 pairs are; 0 for 7 on 0.
  static short EightColorPair(int fg, int bg);
  void RegisterKeys();
  void DrainInput();
  // What curses wrote into its pipe, onto the terminal's queue, and as much
  // of the queue as the terminal takes now; true when nothing waits.
  bool SendCurses();
  void FollowSize();  // curses learns the terminal's size from us
  // Which model rows stand on which terminal rows: see terminal_render.cpp.
  struct RowMap {
    int top = 1;             // model row on the terminal's first row
    int body = 0;            // model rows shown from `top` on
    int status_row = -1;     // terminal row showing model row 25 below them, or -1
    int notice_row = -1;     // terminal row of the size notice, or -1
    int cols = 0;
    bool operator==(const RowMap&) const = default;
  };
  RowMap MapRows(const Console& console, int cursor_y);
  int TerminalRow(const RowMap& map, int model_row) const;  // 0-based, -1 when not shown
  void Draw(const Console& console, const RowMap& map);
  void DrawRow(const ScreenBuffer& now, int model_row, int term_row, int cols);
  void DrawNotice(int term_row);
  void ShowCursor(int x, int y, int shape, int rows, int cols);
  void SetCursorVisibility(int visibility);
  void SetCursorStyle(int style);
  // After a stop signal: the handler took the terminal back (modes,
  // keypad, alternate screen); the whole picture and the cursor go again.
  void RedrawAfterStop();

  TerminalSetup setup_;
  bool avoid_stdio_ = false;
  bool active_ = false;
  bool opening_due_ = false;  // Begin asked for the screen, not yet opened
  int held_fd_ = -1;          // the terminal Begin made raw; saved_ has its modes
  bool full_screen_ = false;  // this session is on the alternate screen
  int tty_fd_ = -1;
  int in_fd_ = -1, out_fd_ = -1;
  ::screen* screen_ = nullptr;
  void* in_file_ = nullptr;   // FILE*, kept out of this header
  void* out_file_ = nullptr;
  termios saved_{};
  termios program_{};  // the modes the door runs the terminal in
  // Curses draws into a pipe, never onto the terminal: only `output_`
  // writes there, as the terminal takes it.
  int curses_pipe_ = -1;  // the read end
  TtyOutput output_;
  Colors colors_ = Colors::kMono;
  bool type_said_ = false;  // a type that cannot be used is said once a run
  std::unordered_map<int, std::string> code_keys_;
  std::deque<uint8_t> keys_;

  // What the terminal shows now, so Present sends only what changed.
  ScreenBuffer shown_{};
  bool shown_valid_ = false;
  uint64_t shown_version_ = 0;
  int shown_x_ = -1, shown_y_ = -1, shown_shape_ = -1;  // cursor, screen coordinates
  int shown_lines_ = 0, shown_cols_ = 0;                // terminal size drawn for
  RowMap shown_map_{};
  int view_top_ = 1;  // on a short terminal, the first model row shown
  int cursor_visibility_ = -1;
  // The cursor-shape sequence (DECSCUSR) and its reset; empty when the
  // terminal has none.
  std::string cursor_style_, cursor_style_reset_;
  int cursor_style_shown_ = -1;
  bool resized_ = false;
  unsigned resumes_seen_ = 0;  // the terminal taken back after stops, as last drawn for
};

}  // namespace parlance
