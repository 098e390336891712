// The operator's text screen model: PC console rules for the active window,
// cursor, attribute, character output, clearing and scrolling.
#include "windows/console.h"

#include <algorithm>

namespace parlance {

namespace {
std::size_t CellIndex(int x, int y) { return std::size_t(((y - 1) * kScreenCols + (x - 1)) * 2); }
bool OnScreen(int x, int y) { return x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenRows; }
}  // namespace

Console::Console() {
  for (std::size_t i = 0; i < buffer_.size(); i += 2) {
    buffer_[i] = ' ';
    buffer_[i + 1] = 0x07;
  }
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

void Console::ClrEol() {
  int y = window_.y1 + cur_y_ - 1;
  for (int x = window_.x1 + cur_x_ - 1; x <= window_.x2; ++x) SetCell(x, y, ' ', attr_);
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
      if (cur_y_ < WindowRows())
        ++cur_y_;
      else
        ScrollRect(window_.x1, window_.y1, window_.x2, window_.y2, 1, true, attr_);
      break;
    default:
      SetCell(window_.x1 + cur_x_ - 1, window_.y1 + cur_y_ - 1, c, attr_);
      // Like the PC console, the cursor wraps as soon as the last column is
      // written, scrolling when that was the window's last cell.
      if (++cur_x_ > WindowCols()) {
        cur_x_ = 1;
        PutChar(10);
      }
      break;
  }
  ++version_;
}

void Console::Write(std::string_view s) {
  for (char c : s) PutChar(uint8_t(c));
}

void Console::PutCells(int x, int y, std::string_view s) {
  if (y < 1 || y > WindowRows()) return;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int col = x + int(i);
    if (col >= 1 && col <= WindowCols()) SetCell(window_.x1 + col - 1, window_.y1 + y - 1, uint8_t(s[i]), attr_);
  }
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
  int height = y2 - y1 + 1;
  if (n <= 0 || n > height) n = height;  // 0 blanks the whole rectangle
  for (int i = 0; i < height; ++i) {
    // Walk in the direction that never overwrites a row before it is moved.
    int y = up ? y1 + i : y2 - i;
    int src = up ? y + n : y - n;
    for (int x = x1; x <= x2; ++x) {
      if (src >= y1 && src <= y2)
        SetCell(x, y, CharAt(x, src), AttrAt(x, src));
      else
        SetCell(x, y, ' ', attr);
    }
  }
  ++version_;
}

int Console::TakeBells() {
  int b = bells_;
  bells_ = 0;
  return b;
}

}  // namespace parlance
