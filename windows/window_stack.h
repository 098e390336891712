// Framed pop-up windows over the Console: each open window keeps the whole
// screen and the console state beneath it, and closing it puts them back.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "windows/console.h"

namespace parlance {

constexpr int kMaxWindows = 51;
constexpr int kFrameStyles = 12;

// The console as it was before a window opened, with the screen beneath it.
struct SavedWindow {
  WindowRect window;
  uint8_t attr = 0x07;
  uint8_t cursor_x = 1, cursor_y = 1;  // relative to the window
  uint8_t cursor_type = 0;
  ScreenBuffer screen{};
};

// The ten characters of a frame style: corners TL TR BL BR, edges top,
// bottom, left, right, then the brackets around a title.
using FrameChars = std::array<uint8_t, 10>;
// Style 0 is taken as 1, anything above 12 as 12.
const FrameChars& FrameStyle(int style);

class WindowStack {
 public:
  explicit WindowStack(Console& console) : console_(console) {}

  // Corners in either order; the frame lies on them. Afterwards the interior
  // is the active window, cleared in fg on bg, cursor at its top-left.
  void OpenWindow(int x1, int y1, int x2, int y2, int fg, int bg, int style, bool explode, bool shadow,
                  std::string_view title);
  void CloseWindow();
  // Sets the cursor shape and remembers it for the windows opened later.
  void SetWindowCursor(int type);

  int WindowCount() const { return count_; }
  int CurrentCursorType() const { return cursor_type_; }
  // Called after each frame of the explode animation, so it can be shown.
  void SetFrameHook(std::function<void(const WindowRect&)> hook) { frame_hook_ = std::move(hook); }

 private:
  void DrawFrame(int x1, int y1, int x2, int y2, int fg, int bg, const FrameChars& f);
  void CastShadow(int x1, int y1, int x2, int y2);
  void Error(std::string_view message);

  Console& console_;
  std::array<std::unique_ptr<SavedWindow>, kMaxWindows> slots_;
  int count_ = 0;
  int cursor_type_ = 0;
  std::function<void(const WindowRect&)> frame_hook_;
};

}  // namespace parlance
