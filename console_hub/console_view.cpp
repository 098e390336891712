// ConsoleView: changed cells as cursor moves, SGR colours and UTF-8 glyphs.
#include "console_hub/console_view.h"

#include "util/cp437.h"

namespace parlance {
namespace {

// PC colour numbers in ANSI order.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void Move(std::string& out, int row, int col) {
  out += "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
}

void Sgr(std::string& out, uint8_t attr) {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  out += "\x1b[0;";
  out += std::to_string((fg & 8 ? 90 : 30) + kAnsi[fg & 7]);
  out += ';';
  out += std::to_string(40 + kAnsi[bg]);
  if (attr & 0x80) out += ";5";
  out += 'm';
}

}  // namespace

std::string ConsoleView::Render(const Console& console) {
  const int x = console.Window().x1 + console.WhereX() - 1;
  const int y = console.Window().y1 + console.WhereY() - 1;
  const int shape = console.CursorShape();
  if (valid_ && console.Version() == version_ && x == x_ && y == y_ && shape == shape_) return {};

  std::string out;
  if (!valid_) out += "\x1b[0m\x1b[H\x1b[2J";
  out += "\x1b[?25l";  // no cursor flying about while cells are drawn
  const ScreenBuffer& now = console.Buffer();
  int attr = -1;
  int at_row = -1, at_col = -1;  // where the terminal's cursor stands after the last glyph
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const int i = (row * kScreenCols + col) * 2;
      if (valid_ && now[i] == shown_[i] && now[i + 1] == shown_[i + 1]) continue;
      if (row != at_row || col != at_col) Move(out, row + 1, col + 1);
      if (now[i + 1] != attr) {
        attr = now[i + 1];
        Sgr(out, uint8_t(attr));
      }
      AppendUtf8(out, Cp437ToUnicode(now[i]));
      at_row = row;
      at_col = col + 1;
      // The last column leaves the cursor pending a wrap: move afresh.
      if (at_col >= kScreenCols) at_row = -1;
    }
  }
  out += "\x1b[0m";
  if (shape != 0 && x >= 1 && y >= 1 && x <= kScreenCols && y <= kScreenRows) {
    Move(out, y, x);
    out += shape == 1 ? "\x1b[4 q" : "\x1b[2 q";  // underline, block
    out += "\x1b[?25h";
  }
  shown_ = now;
  valid_ = true;
  version_ = console.Version();
  x_ = x;
  y_ = y;
  shape_ = shape;
  return out;
}

}  // namespace parlance
