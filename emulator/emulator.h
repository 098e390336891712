// The local ANSI/Avatar renderer: turns what the door sends to the caller into
// changes of the screen model, as the caller's terminal would show it. A pure
// state machine: all parser state is here, no I/O; the bell is a callback.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "windows/console.h"

namespace parlance {

class Emulator {
 public:
  explicit Emulator(Console& console, std::function<void()> chirp = {});

  void Init();  // back to the power-on state: pen, attribute, parser
  void PlainPut(uint8_t c);
  void AnsiPut(uint8_t c);
  void AvatarPut(uint8_t c);
  // The same for a text: what each Put would draw byte by byte, with runs
  // of plain characters handed to the screen model whole.
  void PlainWrite(std::string_view bytes);
  void AnsiWrite(std::string_view bytes);
  void AvatarWrite(std::string_view bytes);
  void AvatarReset();
  bool AvatarBusy() const { return avatar_expected_ > 0; }
  void ClearPendingAnsi() { pending_ansi_.clear(); }
  bool AnsiPending() const { return !pending_ansi_.empty(); }
  void SetChirp(std::function<void()> chirp) { chirp_ = std::move(chirp); }

  uint8_t LocalDefaultFg = 7;
  uint8_t LocalDefaultBg = 0;

 private:
  using ByteSet = std::array<bool, 256>;
  // Draws the run of plain characters at the front of bytes, up to the
  // first byte in `stops`; returns its length, 0 when bytes opens with a
  // stop or insert mode draws per byte.
  std::size_t DrawGlyphRun(std::string_view bytes, const ByteSet& stops);
  // Feeds bytes to put, drawing the plain runs between stops at once.
  void WriteRuns(std::string_view bytes, void (Emulator::*put)(uint8_t), const ByteSet& stops);
  void AnsiCommand(std::string_view seq);
  void AnsiGotoRowCol(std::string_view params);
  void AnsiSetGraphics(std::string_view params);
  void AvatarSubcommand(uint8_t s);
  void AvatarCommandDone();
  void AvatarRepeatPattern();
  void AvatarAsText();
  void CloseAvatarCommand();
  void ScrollArea(int lines, int top, int left, int bottom, int right, bool up);
  void ClearArea(int lines, int cols, uint8_t attr, uint8_t ch);
  void InsertCharAtCursor();
  void DeleteCharAtCursor();
  uint8_t Arg(std::size_t i) const { return uint8_t(avatar_command_[i]); }

  Console& con_;
  std::function<void()> chirp_;
  std::string pending_ansi_;     // at most 255 characters
  uint8_t ansi_bold_ = 0;
  uint8_t ansi_blink_ = 0;
  int saved_x_ = 1, saved_y_ = 1;
  std::string avatar_command_;   // collected bytes, from the opening 22 or 25; at most 255
  int avatar_expected_ = 0;
  bool avatar_insert_ = false;
};

}  // namespace parlance
