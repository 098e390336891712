// Cell-by-cell comparison of the caller's and the operator's screens.
#include "tests/e2e/screen_compare.h"

#include "util/cp437.h"

namespace e2e {

CallerScreen::CallerScreen(const std::string& received, int rows, bool utf8) : screen_(rows, 80, true) {
  const std::string clear = "\x1b[2J";
  std::string fed;
  for (std::size_t i = 0; i < received.size(); ++i) {
    const auto b = uint8_t(received[i]);
    if (b >= 0x80 && !utf8) {
      parlance::AppendUtf8(fed, parlance::Cp437ToUnicode(b));
      continue;
    }
    fed += char(b);
    if (received.compare(i + 1 - std::min(i + 1, clear.size()), clear.size(), clear) == 0) fed += "\x1b[H";
  }
  screen_.Feed(fed);
}

std::string CompareRows(const VtScreen& caller, const VtScreen& op, int rows) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 80; ++c) {
      const Cell a = caller.CellAt(r, c), b = op.CellAt(r, c);
      const std::string& ga = a.text;
      std::string what;
      if (ga != b.text) what = "character '" + ga + "' / '" + b.text + "'";
      // A blank cell's foreground cannot be seen: terminals differ in it.
      else if (ga != " " && PcForeground(a) != PcForeground(b))
        what = "foreground " + std::to_string(PcForeground(a)) + " / " + std::to_string(PcForeground(b));
      else if (PcBackground(a) != PcBackground(b))
        what = "background " + std::to_string(PcBackground(a)) + " / " + std::to_string(PcBackground(b));
      if (!what.empty()) {
        return "row " + std::to_string(r) + " column " + std::to_string(c) + ": " + what + " (caller / operator)\n" +
               "caller:\n" + caller.Dump() + "operator:\n" + op.Dump();
      }
    }
  }
  return {};
}

}  // namespace e2e
