// The screen model as terminal bytes for one attached viewer: ANSI (xterm,
// tmux, the Linux console) with CP437 glyphs in UTF-8. The first picture is
// whole; after it only what changed goes out, from where the viewer's cursor
// and pen stand: the shortest move, the colours that differ, the cursor's
// visibility and shape only when they change, a run of blank cells erased
// (ECH) rather than spaced over, rows that moved up scrolled (DECSTBM and
// line feeds) rather than drawn again. A caller typing alone costs a viewer the
// typed glyph.
#pragma once
#include <string>

#include "windows/console.h"

namespace parlance {

class ConsoleView {
 public:
  // The bytes that bring the viewer's terminal from what it shows to the
  // model; empty when nothing changed.
  std::string Render(const Console& console);
  // The next Render draws the whole screen (after the viewer's terminal was
  // resized or cleared, or bytes not of this view went to it).
  void Invalidate() {
    valid_ = false;
    seen_ = 0;
  }
  // Which picture the viewer's terminal shows, as its owner numbers them
  // (0: none yet): two views that saw the same picture render the same
  // bytes for the next, so one rendering serves both.
  uint64_t Seen() const { return seen_; }
  void Saw(uint64_t picture) { seen_ = picture; }
  // The same terminal state, whichever way it was reached: a viewer who
  // came later shows what the others show.
  bool SameAs(const ConsoleView& o) const {
    return valid_ == o.valid_ && version_ == o.version_ && row_ == o.row_ && col_ == o.col_ && pen_ == o.pen_ &&
           visible_ == o.visible_ && style_ == o.style_ && x_ == o.x_ && y_ == o.y_ && shape_ == o.shape_ &&
           shown_ == o.shown_;
  }

 private:
  void MoveTo(std::string& out, int row, int col) const;
  void Pen(std::string& out, uint8_t attr);
  int ErasableRun(const ScreenBuffer& now, int row, int col) const;
  void ScrollUp(std::string& out, const ScreenBuffer& now);

  ScreenBuffer shown_{};
  bool valid_ = false;
  uint64_t version_ = 0;
  uint64_t seen_ = 0;
  int x_ = -1, y_ = -1, shape_ = -1;  // the model's cursor when last drawn

  // The viewer's terminal after the last bytes sent (0-based). A column of
  // kScreenCols means "past the last glyph of the row": a terminal of 80
  // columns waits there to wrap, a wider one stands in column 81, so only
  // a carriage return or an absolute move is sure to land.
  int row_ = 0, col_ = 0;
  int pen_ = -1;      // the attribute it draws with; -1 unknown
  int visible_ = -1;  // cursor shown (1), hidden (0), unknown (-1)
  int style_ = -1;    // the DECSCUSR style last set; -1 unknown
};

}  // namespace parlance
