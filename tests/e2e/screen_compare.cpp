// The caller's terminals and the cell-by-cell comparison with the operator's
// screen. xterm.js runs in node (tests/e2e/xterm/screen.js) on a copy of the
// bytes in a file.
#include "tests/e2e/screen_compare.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "util/cp437.h"

namespace e2e {
namespace {

// A CP437 caller's bytes as the characters its terminal shows.
std::string AsUtf8(const std::string& received, bool utf8) {
  if (utf8) return received;
  std::string out;
  for (char c : received) {
    const auto b = uint8_t(c);
    // Bytes below 0x80 pass unchanged, so escape sequences still work after the conversion.
    if (b >= 0x80)
      parlance::AppendUtf8(out, parlance::Cp437ToUnicode(b));
    else
      out += c;
  }
  return out;
}

// Makes one shell word. A quote inside closes the string, adds an escaped quote and reopens it:
// it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Hands the bytes to the script through a temporary file and reads back one line per cell, row by
// row. Each failure returns an empty picture and puts the reason in error, if the caller gave one.
Picture XtermJsPicture(const std::string& bytes, int rows, bool bold_brightens, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return Picture{};
  };
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkstemp then overwrites the X's in this string, so path holds
  // the real name afterwards.
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/parlance-xterm-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return fail("mkstemp failed");
  close(fd);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before node opens it.
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  // The script's error output joins the pipe, so it shows up in the failure message.
  const std::string command = "node " + Quoted(PARLANCE_XTERM_SCRIPT) + " " + Quoted(path) + " " +
                              std::to_string(rows) + " 80 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char chunk[4096];
  // Reading to the end before pclose keeps the script from blocking on a full pipe.
  for (std::size_t n; pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  // A failed popen gives -1 and so takes the same failure path as a script that exits with an
  // error.
  const int status = pipe ? pclose(pipe) : -1;
  unlink(path.c_str());
  if (status != 0) {
    return fail("xterm.js did not run (node and tests/e2e/xterm/node_modules come from "
                "scripts/install-deps.sh): " + command + "\n" + out);
  }
  Picture picture(rows, std::vector<PcCell>(80));
  std::istringstream lines(out);
  std::string line;
  for (int i = 0; i < rows * 80; ++i) {
    if (!std::getline(lines, line)) return fail("xterm.js gave too few cells:\n" + out);
    int fg = 0, bg = 0, flags = 0, used = 0;
    // %n is not counted in sscanf's result, so 3 means all the numbers were read; used stays 0 if
    // the scan stopped before reaching it.
    if (std::sscanf(line.c_str(), "%d %d %d %n", &fg, &bg, &flags, &used) != 3 || used == 0)
      return fail("xterm.js gave a cell this cannot read: " + line);
    // A cell's text may itself be a space: it is whatever follows the third field.
    const std::size_t third = line.find(' ', line.find(' ', line.find(' ') + 1) + 1);
    // Bit 1 is bold and bit 2 is inverse, so 3 means both.
    const bool bold = flags & 1, inverse = flags & 2;
    const int f = PcColour(fg < -1 ? 256 : fg, true, bold, bold_brightens), b = PcColour(bg < -1 ? 256 : bg, false, false);
    // Cell 85 lands in row 1, column 5. In "7 0 1 A" the third space is at index 5, so the text
    // starts at 6. The colours are worked out before the swap, so under inverse a brightened
    // foreground becomes the background.
    picture[i / 80][i % 80] = {line.substr(third + 1), inverse ? b : f, inverse ? f : b};
  }
  return picture;
}

}  // namespace

CallerScreen::CallerScreen(const std::string& received, int rows, bool utf8) : screen_(rows, 80, true) {
  const std::string clear = "\x1b[2J";
  const std::string shown = AsUtf8(received, utf8);
  std::string fed;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    fed += shown[i];
    if (shown.compare(i + 1 - std::min(i + 1, clear.size()), clear.size(), clear) == 0) fed += "\x1b[H";
  }
  screen_.Feed(fed);
}

Picture PictureOf(const VtScreen& screen, bool bold_brightens) {
  Picture picture(screen.rows(), std::vector<PcCell>(screen.cols()));
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.cols(); ++c) {
      const Cell cell = screen.CellAt(r, c);
      // bold_brightens affects the foreground alone; the background is read the same way either
      // way.
      picture[r][c] = {cell.text, PcForeground(cell, bold_brightens), PcBackground(cell)};
    }
  }
  return picture;
}

std::string Dump(const Picture& picture) {
  std::string out = "\n";
  for (std::size_t r = 0; r < picture.size(); ++r) {
    std::string row;
    for (const PcCell& cell : picture[r]) row += cell.text;
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    // One-digit row numbers get a leading space so the bars line up with those of rows 10 and up.
    out += (r < 10 ? " " : "") + std::to_string(r) + "|" + row + "\n";
  }
  return out;
}

const char* NameOf(CallerTerminal terminal) {
  switch (terminal) {
    case CallerTerminal::kDos: return "DOS terminal";
    case CallerTerminal::kLibvterm: return "libvterm";
    case CallerTerminal::kXtermJs: return "xterm.js";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

Picture CallerPicture(CallerTerminal terminal, const std::string& received, int rows, bool utf8,
                      std::string* error) {
  switch (terminal) {
    case CallerTerminal::kDos: return PictureOf(CallerScreen(received, rows, utf8).screen());
    case CallerTerminal::kLibvterm: {
      VtScreen screen(rows, 80, true);
      screen.Feed(AsUtf8(received, utf8));
      return PictureOf(screen, !utf8);
    }
    // This is the one terminal that can fail, so error is left untouched by the other two.
    case CallerTerminal::kXtermJs: return XtermJsPicture(AsUtf8(received, utf8), rows, !utf8, error);
  }
  return {};
}

std::string ComparePictures(const Picture& caller, const Picture& op, int shift, int from) {
  // Starting at -shift or later keeps r + shift from going negative: with shift -2, caller row 2
  // meets operator row 0. The loops stop at the smaller picture, so a difference in size is not
  // reported, and an empty picture matches anything. After CallerPicture, check its error before
  // relying on a match.
  for (int r = std::max(from, -shift); r < int(caller.size()) && r + shift < int(op.size()); ++r) {
    for (std::size_t c = 0; c < caller[r].size() && c < op[r + shift].size(); ++c) {
      const PcCell &a = caller[r][c], &b = op[r + shift][c];
      std::string what;
      // Character, foreground and background are tested in that order, and only the first mismatch
      // in a cell is named.
      if (a.text != b.text) what = "character '" + a.text + "' / '" + b.text + "'";
      // A blank cell's foreground cannot be seen: terminals differ in it.
      else if (a.text != " " && a.fg != b.fg)
        what = "foreground " + std::to_string(a.fg) + " / " + std::to_string(b.fg);
      else if (a.bg != b.bg)
        what = "background " + std::to_string(a.bg) + " / " + std::to_string(b.bg);
      if (!what.empty()) {
        return "row " + std::to_string(r) + " column " + std::to_string(c) + ": " + what +
               " (caller / operator row " + std::to_string(r + shift) + ")\ncaller:" + Dump(caller) +
               "operator:" + Dump(op);
      }
    }
  }
  return {};
}

std::string CompareRows(const VtScreen& caller, const VtScreen& op, int rows) {
  Picture a = PictureOf(caller), b = PictureOf(op);
  // Taking the smaller size means rows are only cut, never added. The operator's picture can stay
  // whole, as the comparison ends with the caller's last row.
  a.resize(std::min<std::size_t>(a.size(), rows));
  return ComparePictures(a, b);
}

}  // namespace e2e
