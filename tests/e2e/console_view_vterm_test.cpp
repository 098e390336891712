// A viewer's terminal as libvterm shows it, frame after frame of a screen
// model changed at random (text in every colour, all 256 glyphs, windows,
// scrolls, cursor shapes): after every frame each cell holds the model's
// glyph and colours and a shown cursor stands where the model's does, on a
// terminal of exactly 80x25 and on larger ones.
#include <gtest/gtest.h>

#include <random>

#include "console_hub/console_view.h"
#include "tests/e2e/vt_screen.h"
#include "util/cp437.h"

namespace e2e {
namespace {

using parlance::Console;
using parlance::kScreenCols;
using parlance::kScreenRows;

// Returns an empty string when the terminal matches, otherwise a description of the first
// difference, cells before cursor. The model counts columns and rows from 1 and the terminal from
// 0, hence the subtractions.
std::string Mismatch(const Console& model, const VtScreen& vt) {
  for (int y = 1; y <= kScreenRows; ++y) {
    for (int x = 1; x <= kScreenCols; ++x) {
      const Cell cell = vt.CellAt(y - 1, x - 1);
      std::string glyph;
      parlance::AppendUtf8(glyph, parlance::Cp437ToUnicode(model.CharAt(x, y)));
      // The low four bits are the foreground, bits 4 to 6 the background and bit 7 blink: 0x9E
      // means foreground 14, background 1, blinking.
      const uint8_t attr = model.AttrAt(x, y);
      if (cell.text != glyph || PcForeground(cell) != (attr & 0x0F) || PcBackground(cell) != ((attr >> 4) & 7) ||
          cell.blink != bool(attr & 0x80)) {
        return "cell " + std::to_string(x) + "," + std::to_string(y) + " shows '" + cell.text + "' fg " +
               std::to_string(PcForeground(cell)) + " bg " + std::to_string(PcBackground(cell)) + ", the model '" +
               glyph + "' attr " + std::to_string(attr) + "\n" + vt.Dump();
      }
    }
  }
  // WhereX and WhereY are relative to the window: with x1 = 5, a WhereX of 3 is screen column 7,
  // which the terminal calls 6. A hidden cursor (shape 0) or a position past the screen's edge is
  // not compared.
  const int x = model.Window().x1 + model.WhereX() - 1, y = model.Window().y1 + model.WhereY() - 1;
  if (model.CursorShape() != 0 && x <= kScreenCols && y <= kScreenRows &&
      (vt.Cursor().row != y - 1 || vt.Cursor().col != x - 1)) {
    return "cursor at " + std::to_string(vt.Cursor().col + 1) + "," + std::to_string(vt.Cursor().row + 1) +
           ", the model's at " + std::to_string(x) + "," + std::to_string(y);
  }
  return {};
}

void Change(Console& c, std::mt19937& rng) {
  const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  switch (pick(0, 9)) {
    // The ranges cannot overlap, so left stays below right and top below bottom.
    case 0: c.SetWindow(pick(1, 40), pick(1, 12), pick(41, 80), pick(13, 25)); break;
    case 1: c.SetWindow(1, 1, kScreenCols, kScreenRows); break;
    case 2: c.SetCursorShape(pick(0, 2)); break;
    case 3: c.ClrEol(); break;
    case 4: c.ScrollRect(pick(1, 40), pick(1, 12), pick(41, 80), pick(13, 25), pick(1, 3), pick(0, 1), uint8_t(pick(0, 255))); break;
    case 5: c.SetCell(pick(1, 80), pick(1, 25), uint8_t(pick(0, 255)), uint8_t(pick(0, 255))); break;
    case 6: c.GotoXY(pick(1, c.WindowCols()), pick(1, c.WindowRows())); break;
    // Picks 6 to 9 land here, so about four changes in ten write text.
    default: {
      c.SetAttr(uint8_t(pick(0, 3) == 0 ? pick(0, 255) : c.Attr()));
      std::string text;
      // Control codes and 127 are left out here, while SetCell above draws from all 256 values. Up
      // to 90 characters is more than a full row holds.
      for (int n = pick(1, 90); n > 0; --n) text += char(pick(0, 5) == 0 ? pick(128, 255) : pick(32, 126));
      if (pick(0, 4) == 0) text += "\r\n";
      if (pick(0, 6) == 0) text += "\b\b";
      c.Write(text);
    }
  }
}

TEST(ConsoleViewOnVterm, EveryFrameDrawsTheModel) {
  const struct {
    int rows, cols;
  } terminals[] = {{25, 80}, {25, 100}, {40, 132}};
  for (const auto& t : terminals) {
    SCOPED_TRACE(std::to_string(t.cols) + "x" + std::to_string(t.rows));
    // The fixed seed and fresh model give every terminal size the same run of changes.
    std::mt19937 rng(19);
    Console model;
    parlance::ConsoleView view;
    VtScreen vt(t.rows, t.cols, true);
    std::size_t bytes = 0;
    for (int frame = 0; frame < 400; ++frame) {
      for (int n = std::uniform_int_distribution<int>(1, 3)(rng); n > 0; --n) Change(model, rng);
      const std::string out = view.Render(model);
      bytes += out.size();
      vt.Feed(out);
      const std::string wrong = Mismatch(model, vt);
      // Stops at the first bad frame, since later frames build on what the terminal already shows.
      ASSERT_EQ(wrong, "") << "frame " << frame;
      if (frame == 200) {
        view.Invalidate();  // a repaint from scratch lands as well
        // The view is not told of this text or the red left switched on, so frame 201 must cover
        // both.
        vt.Feed("\x1b[31mjunk");
      }
    }
    EXPECT_TRUE(vt.scrollback().empty()) << "the picture never scrolled the terminal";
    EXPECT_GT(bytes, 0u);
  }
}

}  // namespace
}  // namespace e2e
