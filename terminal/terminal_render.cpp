// Terminal's renderer: the screen model's changed cells as CP437 glyphs in PC
// colours, the cursor and its shape, the bell and the small-terminal notice.
// On a terminal of fewer than 25 rows the status line (model row 25) keeps
// the last row and the rows above it follow the cursor.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "util/cp437.h"
#include "posix/terminal_restore.h"
#include "terminal/terminal.h"

namespace parlance {
namespace {

constexpr std::string_view kSizeNotice = " Please make this terminal at least 80x25 ";
// DECSCUSR shapes: the underline for overwrite (and an ordinary prompt),
// the block for insert, as the PC's cursor types were.
constexpr int kSteadyBlock = 2, kSteadyUnderline = 4;

// Monochrome follows the MDA: bright is bold, a dark-on-light cell is reverse
// video, blue on black underlines.
attr_t MonoAttr(int fg, int bg) {
  attr_t a = (fg & 8) ? A_BOLD : A_NORMAL;
  if (bg > (fg & 7)) a |= A_REVERSE;
  else if ((fg & 7) == 1 && bg == 0) a |= A_UNDERLINE;
  return a;
}

bool RowIsBlank(const Console& console, int y) {
  for (int x = 1; x <= kScreenCols; ++x) {
    const uint8_t c = console.CharAt(x, y);
    if (c != ' ' && c != 0) return false;
  }
  return true;
}

}  // namespace

Terminal::RowMap Terminal::MapRows(const Console& console, int cursor_y) {
  RowMap map;
  map.cols = std::min(COLS, kScreenCols);
  const bool small = LINES < kScreenRows || COLS < kScreenCols;
  if (LINES > kScreenRows) {
    // Room for the whole model; the notice, when due, goes below it.
    map.body = kScreenRows;
    if (small) map.notice_row = LINES - 1;
    return map;
  }
  // The last row is the status line's, or the notice's while no status line
  // is up: the rows above take the rest of the model.
  const int last = LINES - 1;
  if (small && RowIsBlank(console, kScreenRows)) map.notice_row = last;
  else map.status_row = last;
  map.body = std::max(LINES - 1, 0);
  const int body_last = kScreenRows - 1;  // the model rows above the status line
  if (map.body > 0 && cursor_y <= body_last) {
    if (cursor_y < view_top_) view_top_ = cursor_y;
    if (cursor_y > view_top_ + map.body - 1) view_top_ = cursor_y - map.body + 1;
  }
  view_top_ = std::clamp(view_top_, 1, std::max(1, body_last - map.body + 1));
  map.top = view_top_;
  return map;
}

int Terminal::TerminalRow(const RowMap& map, int model_row) const {
  if (model_row >= map.top && model_row < map.top + map.body && model_row - map.top < LINES) {
    if (map.status_row < 0 || model_row < kScreenRows) return model_row - map.top;
  }
  if (model_row == kScreenRows && map.status_row >= 0) return map.status_row;
  return -1;
}

void Terminal::Present(Console& console) {
  const int bells = console.TakeBells();
  if (!Ready() || suspended_) return;
  // One picture on its way at most: while the terminal has not taken the
  // last one, the model goes on alone, and the picture drawn once there is
  // room brings the terminal from what it was sent to what the model is
  // then. Curses' own record of the screen is that of the bytes sent.
  if (!SendCurses()) return;
  if (TerminalResumeCount() != resumes_seen_) RedrawAfterStop();
  FollowSize();
  console.mono = colors_ == Colors::kMono;
  if (bells > 0) beep();
  const int x = console.Window().x1 + console.WhereX() - 1;
  const int y = console.Window().y1 + console.WhereY() - 1;
  const RowMap map = MapRows(console, y);
  if (resized_ || LINES != shown_lines_ || COLS != shown_cols_ || !(map == shown_map_)) {
    // A new size or a view moved: the whole picture again.
    resized_ = false;
    clear();
    shown_valid_ = false;
  }
  if (shown_valid_ && console.Version() == shown_version_ && x == shown_x_ && y == shown_y_ &&
      console.CursorShape() == shown_shape_) {
    if (bells > 0) SendCurses();
    return;  // nothing changed: not a byte goes out but a bell
  }
  Draw(console, map);
  ShowCursor(x, TerminalRow(map, y) + 1, console.CursorShape(), LINES, map.cols);
  refresh();
  SendCurses();
  SetCursorStyle(console.CursorShape() == 1 ? kSteadyUnderline : kSteadyBlock);
  output_.Send();
  shown_version_ = console.Version();
  shown_x_ = x;
  shown_y_ = y;
  shown_shape_ = console.CursorShape();
  shown_lines_ = LINES;
  shown_cols_ = COLS;
  shown_map_ = map;
  shown_valid_ = true;
}

void Terminal::Draw(const Console& console, const RowMap& map) {
  const ScreenBuffer& now = console.Buffer();
  for (int model_row = 1; model_row <= kScreenRows; ++model_row) {
    const int term_row = TerminalRow(map, model_row);
    if (term_row >= 0) DrawRow(now, model_row, term_row, map.cols);
  }
  if (map.notice_row >= 0 && !shown_valid_) DrawNotice(map.notice_row);
  shown_ = now;
}

void Terminal::DrawRow(const ScreenBuffer& now, int model_row, int term_row, int cols) {
  const int row = model_row - 1;
  // Most presents change a cell or two: an unchanged row costs one compare.
  const size_t at = size_t(row) * kRowBytes;
  if (shown_valid_ && std::memcmp(&now[at], &shown_[at], size_t(cols) * 2) == 0) return;
  cchar_t run[kScreenCols];
  int col = 0;
  while (col < cols) {
    const auto changed = [&](int c) {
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
        case Colors::kSixteen: pair = short(1 + bg * 16 + fg); break;
        case Colors::kEight:
          pair = EightColorPair(fg, bg);
          if (fg & 8) a |= A_BOLD;
          break;
        case Colors::kMono: a |= MonoAttr(fg, bg); break;
      }
      const wchar_t glyph[2] = {wchar_t(Cp437ToUnicode(now[i])), L'\0'};
      setcchar(&run[n], glyph, a, pair, nullptr);
    }
    // No cursor movement, no wrapping: the bottom-right cell is safe too.
    mvadd_wchnstr(term_row, start, run, n);
  }
}

void Terminal::DrawNotice(int term_row) {
  const std::string_view text = kSizeNotice.substr(0, size_t(std::max(COLS, 0)));
  attr_set(A_REVERSE, 0, nullptr);
  mvaddnstr(term_row, 0, text.data(), int(text.size()));
  attr_set(A_NORMAL, 0, nullptr);
  clrtoeol();
}

void Terminal::ShowCursor(int x, int y, int shape, int rows, int cols) {
  if (shape == 0 || x < 1 || y < 1 || x > cols || y > rows) {
    SetCursorVisibility(0);
    return;
  }
  move(y - 1, x - 1);
  // The normal cursor for every shape: the "very visible" one is, on some
  // terminals (screen, tmux), a blink mode that does not undo a hidden one.
  SetCursorVisibility(1);
}

void Terminal::SetCursorVisibility(int visibility) {
  if (visibility == cursor_visibility_) return;
  cursor_visibility_ = visibility;
  curs_set(visibility);
}

}  // namespace parlance
