// What a caller's terminal shows, read from the bytes it received since the
// call began, and compared with the operator's screen cell by cell:
// characters and PC colours. Three terminals: a DOS-style BBS terminal, and
// two xterm-class ones nobody here wrote (libvterm, xterm.js headless).
#pragma once
#include <string>
#include <vector>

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

// One cell as the PC palette names it (see PcForeground).
struct PcCell {
  std::string text;
  int fg = 7, bg = 0;
};
using Picture = std::vector<std::vector<PcCell>>;  // rows of 80 cells

Picture PictureOf(const VtScreen& screen, bool bold_brightens = true);
std::string Dump(const Picture& picture);

enum class CallerTerminal { kDos, kLibvterm, kXtermJs };
const char* NameOf(CallerTerminal terminal);

// What that terminal of `rows` rows shows of the bytes a caller received:
// a CP437 caller's terminal shows bytes from 128 up as their CP437 glyphs,
// a UTF-8 caller's reads UTF-8; nothing else is added. The xterm-class
// terminals read a bold foreground as bold only for a UTF-8 caller, who is
// sent the bright codes. Empty, with `error` set, when xterm.js cannot run.
Picture CallerPicture(CallerTerminal terminal, const std::string& received, int rows, bool utf8,
                      std::string* error = nullptr);

// Empty when each of the caller's rows r, from `from`, holds the same
// characters in the same colours as the operator's row r + shift (the
// background alone for blank cells); otherwise the first difference and
// both pictures.
std::string ComparePictures(const Picture& caller, const Picture& op, int shift = 0, int from = 0);
// The same for rows 0 to rows-1 of two screens.
std::string CompareRows(const VtScreen& caller, const VtScreen& op, int rows);

}  // namespace e2e
