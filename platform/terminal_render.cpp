// Terminal's renderer: the screen model's changed cells as CP437 glyphs in PC
// colours, the cursor and its shape, the bell and the small-terminal notice.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include <algorithm>
#include <string_view>

#include "platform/cp437.h"
#include "platform/terminal.h"

namespace parlance {
namespace {

// Present compares the screen model with shown_, the copy of what was last drawn, and hands
// ncurses the cells that differ. When the version, cursor and size are unchanged it stops early;
// otherwise Draw writes the cells and updates the copy, ShowCursor places the cursor and refresh
// sends the result. While shown_valid_ is false every cell counts as changed.
constexpr std::string_view kSizeNotice = " Please make this terminal at least 80x25 ";

// Monochrome follows the MDA: bright is bold, a dark-on-light cell is reverse
// video, blue on black underlines.
attr_t MonoAttr(int fg, int bg) {
  attr_t a = (fg & 8) ? A_BOLD : A_NORMAL;
  // Attribute 0x70 gives fg 0 and bg 7, so it is reversed; 0x07 gives bg 0 and stays plain.
  if (bg > (fg & 7)) a |= A_REVERSE;
  else if ((fg & 7) == 1 && bg == 0) a |= A_UNDERLINE;
  return a;
}

}  // namespace

void Terminal::Present(Console& console) {
  const int bells = console.TakeBells();
  if (!screen_) return;
  console.mono = colors_ == Colors::kMono;
  if (bells > 0) beep();
  // After clear the copy no longer matches the terminal, so everything must be drawn again.
  if (resized_ || LINES != shown_lines_ || COLS != shown_cols_) {
    resized_ = false;
    clear();
    shown_valid_ = false;
  }
  // Both coordinates count from 1, hence the minus 1: a window starting at column 5 with its
  // cursor at 1 gives screen column 5.
  const int x = console.Window().x1 + console.WhereX() - 1;
  const int y = console.Window().y1 + console.WhereY() - 1;
  if (shown_valid_ && console.Version() == shown_version_ && x == shown_x_ && y == shown_y_ &&
      console.CursorShape() == shown_shape_) {
    return;  // nothing changed: not a byte goes out
  }
  Draw(console);
  // A small terminal gives its last line to the notice: of 24 lines, 23 show the screen. Draw
  // works out the same bounds, and the two must agree or the cursor could land on the notice.
  const bool small = LINES < kScreenRows || COLS < kScreenCols;
  const int rows = std::min(LINES - (small ? 1 : 0), kScreenRows);
  const int cols = std::min(COLS, kScreenCols);
  ShowCursor(x, y, console.CursorShape(), rows, cols);
  refresh();
  shown_version_ = console.Version();
  shown_x_ = x;
  shown_y_ = y;
  shown_shape_ = console.CursorShape();
  shown_lines_ = LINES;
  shown_cols_ = COLS;
  shown_valid_ = true;
}

void Terminal::Draw(const Console& console) {
  const ScreenBuffer& now = console.Buffer();
  const bool small = LINES < kScreenRows || COLS < kScreenCols;
  const int rows = std::min(LINES - (small ? 1 : 0), kScreenRows);
  const int cols = std::min(COLS, kScreenCols);
  cchar_t run[kScreenCols];
  for (int row = 0; row < rows; ++row) {
    int col = 0;
    while (col < cols) {
      const auto changed = [&](int c) {
        // Two bytes a cell, character then attribute: row 1, column 2 is cell 82, at byte 164.
        const int i = (row * kScreenCols + c) * 2;
        return !shown_valid_ || now[i] != shown_[i] || now[i + 1] != shown_[i + 1];
      };
      if (!changed(col)) {
        ++col;
        continue;
      }
      const int start = col;
      int n = 0;
      for (; col < cols && changed(col); ++col, ++n) {
        const int i = (row * kScreenCols + col) * 2;
        const uint8_t attr = now[i + 1];
        const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
        attr_t a = (attr & 0x80) ? A_BLINK : A_NORMAL;
        short pair = 0;
        switch (colors_) {
          // Pair 0 is reserved by ncurses, so numbering starts at 1: attribute 0x1F gives 1 + 16 +
          // 15 = 32.
          case Colors::kSixteen: pair = short(1 + bg * 16 + fg); break;
          case Colors::kEight:
            pair = short(1 + bg * 8 + (fg & 7));
            if (fg & 8) a |= A_BOLD;
            break;
          case Colors::kMono: a |= MonoAttr(fg, bg); break;
        }
        const wchar_t glyph[2] = {wchar_t(Cp437ToUnicode(now[i])), L'\0'};
        setcchar(&run[n], glyph, a, pair, nullptr);
      }
      // No cursor movement, no wrapping: the bottom-right cell is safe too.
      mvadd_wchnstr(row, start, run, n);
    }
  }
  // Cells outside a small terminal are copied too; a size change invalidates the copy, so they are
  // still drawn once they fit.
  shown_ = now;
  if (small && !shown_valid_) DrawNotice();
}

void Terminal::DrawNotice() {
  const std::string_view text = kSizeNotice.substr(0, size_t(std::max(COLS, 0)));
  attr_set(A_REVERSE, 0, nullptr);
  mvaddnstr(LINES - 1, 0, text.data(), int(text.size()));
  attr_set(A_NORMAL, 0, nullptr);
  clrtoeol();
}

void Terminal::ShowCursor(int x, int y, int shape, int rows, int cols) {
  // A cursor outside the drawn area is hidden, not clamped to its edge.
  if (shape == 0 || x < 1 || y < 1 || x > cols || y > rows) {
    SetCursorVisibility(0);
    return;
  }
  move(y - 1, x - 1);
  SetCursorVisibility(shape == 1 ? 1 : 2);  // the terminal knows underline and block
}

void Terminal::SetCursorVisibility(int visibility) {
  if (visibility == cursor_visibility_) return;
  cursor_visibility_ = visibility;
  curs_set(visibility);
}

}  // namespace parlance
