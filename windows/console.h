// The operator's 80x25 text screen as an in-memory model: screen cells, the
// active window, cursor, text attribute and cursor shape, with the PC console's
// rules for output, wrapping, scrolling and clearing. No I/O: the platform's
// display presents it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace parlance {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
// Character then attribute for each cell, row after row: a row is one
// contiguous run of kRowBytes, so scrolling and clearing move whole spans.
constexpr std::size_t kRowBytes = kScreenCols * 2;
using ScreenBuffer = std::array<uint8_t, kRowBytes * kScreenRows>;

struct WindowRect {
  int x1 = 1, y1 = 1, x2 = kScreenCols, y2 = kScreenRows;  // screen coordinates, 1-based
};

class Console {
 public:
  Console();

  // Screen memory, read and written directly whatever DirectWrites says.
  ScreenBuffer& Buffer() { return buffer_; }
  const ScreenBuffer& Buffer() const { return buffer_; }
  uint8_t CharAt(int x, int y) const;   // screen coordinates
  uint8_t AttrAt(int x, int y) const;
  void SetCell(int x, int y, uint8_t ch, uint8_t attr);
  void Touch() { ++version_; }          // after writing Buffer() directly

  // Active window. Corners out of order or off the screen are ignored; a
  // valid one moves the cursor to its top-left cell.
  void SetWindow(int x1, int y1, int x2, int y2);
  const WindowRect& Window() const { return window_; }
  int WindowRows() const { return window_.y2 - window_.y1 + 1; }
  int WindowCols() const { return window_.x2 - window_.x1 + 1; }

  // Cursor relative to the window, from 1; a position outside is ignored.
  void GotoXY(int x, int y);
  int WhereX() const { return cur_x_; }
  int WhereY() const { return cur_y_; }

  uint8_t Attr() const { return attr_; }
  void SetAttr(uint8_t attr) { attr_ = attr; }
  void TextColor(int v);        // (attr & 70h) | (v & 0Fh), blink when v >= 16
  void TextBackground(int v);   // (attr & 8Fh) | ((v & 7) << 4)
  void SetLocalColor(int fg, int bg) { TextColor(fg); TextBackground(bg); }

  // 0 hidden, 1 underline, 2 lower half, 3 lower three quarters, 4 full block.
  void SetCursorShape(int type);
  int CursorShape() const { return cursor_shape_; }

  void ClrScr();
  void ClrEol();
  // 7 rings the bell, 8 moves left (not past the window's edge), 13 to the
  // left edge, 10 one row down (scrolling at the bottom); anything else is
  // drawn as its glyph, wrapping and scrolling.
  void PutChar(uint8_t c);
  // A run of glyphs (no byte of it 7, 8, 10 or 13): drawn as PutChar would
  // draw each, a row's span at a time.
  void PutGlyphs(std::string_view glyphs);
  void Write(std::string_view s);
  // Stores s as glyphs from window position (x, y) in the current attribute:
  // no control codes, no wrapping, no scrolling; cells past the window's
  // right edge are left out. The cursor does not move.
  void PutCells(int x, int y, std::string_view s);
  void WriteLn(std::string_view s = {});
  void NewLine();  // column 1 of the next row, scrolling at the bottom
  // Scrolls a screen rectangle by n rows (n = 0 blanks it), new rows in attr.
  void ScrollRect(int x1, int y1, int x2, int y2, int n, bool up, uint8_t attr);
  // Fills screen row y from column x1 to x2 (clipped to the screen) with ch.
  void FillCells(int x1, int x2, int y, uint8_t ch, uint8_t attr);
  // Moves the cells of screen row y from column x1 to x2 by `by` columns
  // (right when positive); what moves past x1..x2 is lost, and the cells
  // left behind keep what they held.
  void ShiftCells(int x1, int x2, int y, int by);

  // Bells rung by output since the last call; the display sounds them.
  int TakeBells();
  // Changes with every change to what the screen shows.
  uint64_t Version() const { return version_; }

  bool direct_writes = true;  // kept for the setting; both paths draw alike
  bool mono = false;          // monochrome terminal (video mode 7)

 private:
  // The cells of screen row y (1..kScreenRows) from column x (1..kScreenCols).
  uint8_t* Cell(int x, int y) { return buffer_.data() + std::size_t(y - 1) * kRowBytes + std::size_t(x - 1) * 2; }
  void LineFeed();

  ScreenBuffer buffer_{};
  WindowRect window_{};
  int cur_x_ = 1, cur_y_ = 1;
  uint8_t attr_ = 0x07;
  int cursor_shape_ = 1;
  int bells_ = 0;
  uint64_t version_ = 0;
};

}  // namespace parlance
