// ConsoleView: changed cells from where the viewer's cursor stands, the
// shortest move to each, SGR for the colours that differ, CP437 as UTF-8.
#include "console_hub/console_view.h"

#include <algorithm>
#include <cstring>

#include "util/cp437.h"

namespace parlance {
namespace {

// PC colour numbers in ANSI order.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// A frame drawing more than this hides the cursor while it draws, so the
// cursor is not seen flying about; a keystroke's few bytes never do.
constexpr std::size_t kHideAbove = 64;
// From this many blank cells on, erasing them (ECH, and a move on past
// them) is shorter than spaces. Erase-characters rather than erase-line:
// on a viewer wider than the picture, erase-line would paint the margin
// past column 80 in the row's colour.
constexpr int kEraseFrom = 8;

bool Blank(uint8_t c) { return c == ' ' || c == 0; }

// Rows that moved up by at most this many, this many rows or more of them,
// are scrolled rather than drawn again.
constexpr int kScrollMost = 4;
constexpr int kScrollFrom = 3;

const uint8_t* RowOf(const ScreenBuffer& b, int row) { return &b[std::size_t(row) * kRowBytes]; }

std::string Csi(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

std::string Absolute(int row, int col) {
  if (col == 0) return row == 0 ? "\x1b[H" : "\x1b[" + std::to_string(row + 1) + 'H';
  return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

// Along a row from a known column: back by backspaces or CUB, forward by CUF.
std::string Across(int from, int to) {
  if (to > from) return Csi(to - from, 'C');
  if (to < from) return from - to <= 3 ? std::string(std::size_t(from - to), '\b') : Csi(from - to, 'D');
  return {};
}

std::string Shorter(std::string a, std::string b) { return b.size() < a.size() ? b : a; }

void Glyph(std::string& out, uint8_t c) { AppendUtf8(out, Cp437ToUnicode(c)); }

}  // namespace

void ConsoleView::MoveTo(std::string& out, int row, int col) const {
  if (row == row_ && col == col_) return;
  std::string best = Absolute(row, col);
  const bool col_known = col_ < kScreenCols;
  const std::string vertical = row < row_ ? Csi(row_ - row, 'A') : row > row_ ? Csi(row - row_, 'B') : "";
  // From column 1 after a carriage return: always sure to land.
  best = Shorter(best, "\r" + vertical + (col > 0 ? Csi(col, 'C') : ""));
  if (col_known) {
    best = Shorter(best, vertical + Across(col_, col));
    if (row == row_ && col > col_ && pen_ >= 0) {
      // Drawing the cells between again may be shorter than moving over them.
      std::string redraw;
      for (int c = col_; c < col && redraw.size() < best.size(); ++c) {
        const int i = (row * kScreenCols + c) * 2;
        if (shown_[i + 1] != pen_) {
          redraw = best;
          break;
        }
        Glyph(redraw, shown_[i]);
      }
      best = Shorter(best, redraw);
    }
  }
  out += best;
}

void ConsoleView::Pen(std::string& out, uint8_t attr) {
  if (attr == pen_) return;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  const std::string fg_code = std::to_string((fg & 8 ? 90 : 30) + kAnsi[fg & 7]);
  const std::string bg_code = std::to_string(40 + kAnsi[bg]);
  std::string codes;
  const auto add = [&codes](const std::string& code) { codes += (codes.empty() ? "" : ";") + code; };
  if (pen_ < 0) {
    add("0");
    add(fg_code);
    add(bg_code);
    if (attr & 0x80) add("5");
  } else {
    if ((pen_ & 0x0F) != fg) add(fg_code);
    if (((pen_ >> 4) & 7) != bg) add(bg_code);
    if ((pen_ & 0x80) != (attr & 0x80)) add(attr & 0x80 ? "5" : "25");
  }
  out += "\x1b[" + codes + 'm';
  pen_ = attr;
}

// The changed cells from `col` on that one erase can clear: blank, in one
// attribute without blink, up to the last changed one of them.
int ConsoleView::ErasableRun(const ScreenBuffer& now, int row, int col) const {
  const int at = row * kScreenCols;
  const uint8_t attr = now[(at + col) * 2 + 1];
  if (attr & 0x80) return 0;  // an erased cell takes the colours, not the blink
  int run = 0;
  for (int c = col; c < kScreenCols; ++c) {
    const int i = (at + c) * 2;
    if (!Blank(now[i]) || now[i + 1] != attr) break;
    if (!valid_ || now[i] != shown_[i] || now[i + 1] != shown_[i + 1]) run = c - col + 1;
  }
  return run;
}

// The longest run of changed rows that the viewer has a few rows lower
// down: a scroll region around them and line feeds at its foot move them,
// and the rows fed in come blank in the pen's colours. Setting and
// clearing the region leaves the cursor at home.
void ConsoleView::ScrollUp(std::string& out, const ScreenBuffer& now) {
  int top = -1, rows = 0, by = 0;
  for (int shift = 1; shift <= kScrollMost; ++shift) {
    int run = 0;
    for (int r = 0; r + shift < kScreenRows; ++r) {
      const bool moved = std::memcmp(RowOf(now, r), RowOf(shown_, r + shift), kRowBytes) == 0 &&
                         std::memcmp(RowOf(now, r), RowOf(shown_, r), kRowBytes) != 0;
      run = moved ? run + 1 : 0;
      if (run > rows) {
        rows = run;
        top = r - run + 1;
        by = shift;
      }
    }
  }
  if (rows < kScrollFrom) return;
  const int bottom = top + rows - 1 + by;
  const uint8_t fill = now[std::size_t(bottom) * kRowBytes + 1] & 0x7F;  // erased cells take no blink
  Pen(out, fill);
  out += "\x1b[" + std::to_string(top + 1) + ';' + std::to_string(bottom + 1) + 'r';
  out += "\x1b[" + std::to_string(bottom + 1) + 'H' + std::string(std::size_t(by), '\n') + "\x1b[r";
  row_ = col_ = 0;
  std::memmove(&shown_[std::size_t(top) * kRowBytes], RowOf(shown_, top + by), std::size_t(rows) * kRowBytes);
  for (int r = bottom - by + 1; r <= bottom; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      shown_[(std::size_t(r) * kScreenCols + std::size_t(c)) * 2] = ' ';
      shown_[(std::size_t(r) * kScreenCols + std::size_t(c)) * 2 + 1] = fill;
    }
  }
}

std::string ConsoleView::Render(const Console& console) {
  const int x = console.Window().x1 + console.WhereX() - 1;
  const int y = console.Window().y1 + console.WhereY() - 1;
  const int shape = console.CursorShape();
  if (valid_ && console.Version() == version_ && x == x_ && y == y_ && shape == shape_) return {};

  std::string start;
  if (!valid_) {
    start = "\x1b[0m\x1b[H\x1b[2J";
    row_ = col_ = 0;
    pen_ = visible_ = style_ = -1;
  }
  const ScreenBuffer& now = console.Buffer();
  std::string cells;
  if (valid_) ScrollUp(cells, now);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const int i = (row * kScreenCols + col) * 2;
      if (valid_ && now[i] == shown_[i] && now[i + 1] == shown_[i + 1]) continue;
      if (const int run = ErasableRun(now, row, col); run >= kEraseFrom) {
        MoveTo(cells, row, col);
        Pen(cells, now[i + 1]);
        cells += "\x1b[" + std::to_string(run) + 'X';  // the cursor stays
        std::copy_n(&now[i], std::size_t(run) * 2, &shown_[i]);
        row_ = row;
        col_ = col;
        col += run - 1;
        continue;
      }
      MoveTo(cells, row, col);
      Pen(cells, now[i + 1]);
      Glyph(cells, now[i]);
      shown_[i] = now[i];
      shown_[i + 1] = now[i + 1];
      row_ = row;
      col_ = col + 1;
    }
  }
  std::string out = std::move(start);
  if (cells.size() > kHideAbove && visible_ != 0) {
    out += "\x1b[?25l";
    visible_ = 0;
  }
  out += cells;
  const bool shown = shape != 0 && x >= 1 && y >= 1 && x <= kScreenCols && y <= kScreenRows;
  if (shown) {
    MoveTo(out, y - 1, x - 1);
    row_ = y - 1;
    col_ = x - 1;
    const int style = shape == 1 ? 4 : 2;  // underline, block
    if (style != style_) out += "\x1b[" + std::to_string(style) + " q";
    if (visible_ != 1) out += "\x1b[?25h";
    style_ = style;
    visible_ = 1;
  } else if (visible_ != 0) {
    out += "\x1b[?25l";
    visible_ = 0;
  }
  valid_ = true;
  version_ = console.Version();
  x_ = x;
  y_ = y;
  shape_ = shape;
  return out;
}

}  // namespace parlance
