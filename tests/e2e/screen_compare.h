// Compares what the caller's terminal shows with the operator's screen,
// cell by cell: characters and PC colours.
#pragma once
#include <string>

#include "tests/e2e/vt_screen.h"

namespace e2e {

// The caller's screen as a BBS terminal of `rows` rows shows it: bytes from
// 128 up as CP437 glyphs (as UTF-8 when the terminal speaks it), and the
// cursor homed by a clear screen (ESC [2J), as ANSI.SYS does.
class CallerScreen {
 public:
  CallerScreen(const std::string& received, int rows, bool utf8 = false);
  const VtScreen& screen() const { return screen_; }

 private:
  VtScreen screen_;
};

// Empty when rows 0 to rows-1 of both screens hold the same characters in
// the same colours (the background alone for blank cells); otherwise the
// first difference and both screens.
std::string CompareRows(const VtScreen& caller, const VtScreen& op, int rows);

}  // namespace e2e
