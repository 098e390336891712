// The operator's text screen model: PC console rules for the active window,
// cursor, attribute, character output, clearing and scrolling.
#include "windows/console.h"

#include <algorithm>
#include <cstring>

namespace parlance {

namespace {
std::size_t CellIndex(int x, int y) { return std::size_t(((y - 1) * kScreenCols + (x - 1)) * 2); }
bool OnScreen(int x, int y) { return x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenRows; }
// What PutChar acts on rather than draws.
bool IsControl(uint8_t c) { return c == 7 || c == 8 || c == 10 || c == 13; }
}  // namespace

Console::Console() {
  for (int y = 1; y <= kScreenRows; ++y) FillCells(1, kScreenCols, y, ' ', 0x07);
  version_ = 0;
}

uint8_t Console::CharAt(int x, int y) const { return OnScreen(x, y) ? buffer_[CellIndex(x, y)] : 0; }

uint8_t Console::AttrAt(int x, int y) const { return OnScreen(x, y) ? buffer_[CellIndex(x, y) + 1] : 0; }

void Console::SetCell(int x, int y, uint8_t ch, uint8_t attr) {
  if (!OnScreen(x, y)) return;
  buffer_[CellIndex(x, y)] = ch;
  buffer_[CellIndex(x, y) + 1] = attr;
  ++version_;
}

void Console::SetWindow(int x1, int y1, int x2, int y2) {
  if (!OnScreen(x1, y1) || !OnScreen(x2, y2) || x1 > x2 || y1 > y2) return;
  window_ = {x1, y1, x2, y2};
  cur_x_ = cur_y_ = 1;
  ++version_;
}

void Console::GotoXY(int x, int y) {
  if (x < 1 || x > WindowCols() || y < 1 || y > WindowRows()) return;
  cur_x_ = x;
  cur_y_ = y;
  ++version_;
}

void Console::TextColor(int v) {
  attr_ = uint8_t((attr_ & 0x70) | (v & 0x0F) | (v >= 16 ? 0x80 : 0));
}

void Console::TextBackground(int v) { attr_ = uint8_t((attr_ & 0x8F) | ((v & 7) << 4)); }

void Console::SetCursorShape(int type) {
  cursor_shape_ = type;
  ++version_;
}

void Console::ClrScr() {
  ScrollRect(window_.x1, window_.y1, window_.x2, window_.y2, 0, true, attr_);
  cur_x_ = cur_y_ = 1;
}

void Console::ClrEol() { FillCells(window_.x1 + cur_x_ - 1, window_.x2, window_.y1 + cur_y_ - 1, ' ', attr_); }

void Console::LineFeed() {
  if (cur_y_ < WindowRows())
    ++cur_y_;
  else
    ScrollRect(window_.x1, window_.y1, window_.x2, window_.y2, 1, true, attr_);
}

void Console::PutChar(uint8_t c) {
  switch (c) {
    case 7:
      ++bells_;
      return;
    case 8:
      if (cur_x_ > 1) --cur_x_;
      break;
    case 13:
      cur_x_ = 1;
      break;
    case 10:
      LineFeed();
      break;
    default:
      PutGlyphs(std::string_view(reinterpret_cast<const char*>(&c), 1));
      return;
  }
  ++version_;
}

// The cursor never leaves the window and the window never leaves the
// screen, so the span from the cursor to the window's right edge is always
// inside the row.
void Console::PutGlyphs(std::string_view glyphs) {
  if (glyphs.empty()) return;
  while (!glyphs.empty()) {
    const std::size_t room = std::size_t(WindowCols() - cur_x_ + 1);
    const std::size_t n = std::min(room, glyphs.size());
    uint8_t* cell = Cell(window_.x1 + cur_x_ - 1, window_.y1 + cur_y_ - 1);
    for (std::size_t i = 0; i < n; ++i) {
      cell[2 * i] = uint8_t(glyphs[i]);
      cell[2 * i + 1] = attr_;
    }
    glyphs.remove_prefix(n);
    cur_x_ += int(n);
    // Like the PC console, the cursor wraps as soon as the last column is
    // written, scrolling when that was the window's last cell.
    if (cur_x_ > WindowCols()) {
      cur_x_ = 1;
      LineFeed();
    }
  }
  ++version_;
}

void Console::Write(std::string_view s) {
  while (!s.empty()) {
    std::size_t n = 0;
    while (n < s.size() && !IsControl(uint8_t(s[n]))) ++n;
    PutGlyphs(s.substr(0, n));
    if (n == s.size()) return;
    PutChar(uint8_t(s[n]));
    s.remove_prefix(n + 1);
  }
}

void Console::PutCells(int x, int y, std::string_view s) {
  if (y < 1 || y > WindowRows()) return;
  // Only the part of s that falls inside the window's columns is drawn.
  const int first = std::max(x, 1);
  const int last = int(std::min<int64_t>(int64_t(x) + int64_t(s.size()) - 1, WindowCols()));
  if (first > last) return;
  uint8_t* cell = Cell(window_.x1 + first - 1, window_.y1 + y - 1);
  for (int col = first; col <= last; ++col, cell += 2) {
    cell[0] = uint8_t(s[std::size_t(col - x)]);
    cell[1] = attr_;
  }
  ++version_;
}

void Console::WriteLn(std::string_view s) {
  Write(s);
  NewLine();
}

void Console::NewLine() {
  PutChar(13);
  PutChar(10);
}

void Console::ScrollRect(int x1, int y1, int x2, int y2, int n, bool up, uint8_t attr) {
  x1 = std::clamp(x1, 1, kScreenCols);
  x2 = std::clamp(x2, 1, kScreenCols);
  y1 = std::clamp(y1, 1, kScreenRows);
  y2 = std::clamp(y2, 1, kScreenRows);
  if (x1 > x2 || y1 > y2) return;
  const int height = y2 - y1 + 1;
  if (n <= 0 || n > height) n = height;  // 0 blanks the whole rectangle
  const std::size_t span = std::size_t(x2 - x1 + 1) * 2;
  // Full rows are one block of memory; narrower ones move row by row in
  // the direction that never overwrites a row before it is moved.
  if (span == kRowBytes && n < height) {
    const std::size_t bytes = std::size_t(height - n) * kRowBytes;
    if (up)
      std::memmove(Cell(1, y1), Cell(1, y1 + n), bytes);
    else
      std::memmove(Cell(1, y1 + n), Cell(1, y1), bytes);
    for (int y = up ? y2 - n + 1 : y1, i = 0; i < n; ++y, ++i) FillCells(x1, x2, y, ' ', attr);
  } else if (up) {
    for (int y = y1; y + n <= y2; ++y) std::memcpy(Cell(x1, y), Cell(x1, y + n), span);
    for (int y = y2 - n + 1; y <= y2; ++y) FillCells(x1, x2, y, ' ', attr);
  } else {
    for (int y = y2; y - n >= y1; --y) std::memcpy(Cell(x1, y), Cell(x1, y - n), span);
    for (int y = y1; y < y1 + n; ++y) FillCells(x1, x2, y, ' ', attr);
  }
  ++version_;
}

void Console::FillCells(int x1, int x2, int y, uint8_t ch, uint8_t attr) {
  x1 = std::max(x1, 1);
  x2 = std::min(x2, kScreenCols);
  if (y < 1 || y > kScreenRows || x1 > x2) return;
  uint8_t* cell = Cell(x1, y);
  for (int x = x1; x <= x2; ++x, cell += 2) {
    cell[0] = ch;
    cell[1] = attr;
  }
  ++version_;
}

void Console::ShiftCells(int x1, int x2, int y, int by) {
  x1 = std::max(x1, 1);
  x2 = std::min(x2, kScreenCols);
  if (y < 1 || y > kScreenRows || x1 > x2 || by == 0) return;
  const int width = x2 - x1 + 1;
  if (by >= width || -by >= width) return;  // every cell would move out
  const std::size_t bytes = std::size_t(width - (by > 0 ? by : -by)) * 2;
  if (by > 0)
    std::memmove(Cell(x1 + by, y), Cell(x1, y), bytes);
  else
    std::memmove(Cell(x1, y), Cell(x1 - by, y), bytes);
  ++version_;
}

int Console::TakeBells() {
  int b = bells_;
  bells_ = 0;
  return b;
}

}  // namespace parlance
