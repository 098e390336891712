// The screen model as terminal bytes for one attached viewer: ANSI (xterm,
// tmux, the Linux console) with CP437 glyphs in UTF-8. The first picture is
// whole; after it only changed cells, the cursor and its shape go out.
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
  // resized or cleared).
  void Invalidate() { valid_ = false; }

 private:
  ScreenBuffer shown_{};
  bool valid_ = false;
  uint64_t version_ = 0;
  int x_ = -1, y_ = -1, shape_ = -1;
};

}  // namespace parlance
