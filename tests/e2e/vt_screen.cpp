// libvterm behind VtScreen: fed in small pieces, read back as UTF-8 rows.
#include "tests/e2e/vt_screen.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace e2e {
namespace {

// libvterm 0.1.4 overruns on one very large write; a few KB at a time is safe.
constexpr std::size_t kFeedPiece = 2048;

// How much of `bytes` ends on a whole UTF-8 character: an unfinished one at
// the end is left out. libvterm 0.1.4 turns a character cut between two
// writes, after other text in the first, into two U+FFFD cells, and a read
// from a pty may end anywhere.
std::size_t WholeCharacters(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(bytes[size - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;  // no lead byte near the end: not ours to mend
}

// The code point's size picks one to four bytes; the lead byte takes the top bits and each later
// byte six more. U+2588 gives E2 96 88.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The first entry is the base character and later ones combine with it. A full array has no
// closing zero, so the loop is bounded by the count as well.
std::string CellText(const VTermScreenCell& c) {
  if (c.chars[0] == 0) return " ";
  std::string s;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) AppendUtf8(s, c.chars[i]);
  return s;
}

std::string TrimRight(std::string s) {
  // For an all-blank string the search gives npos, and npos + 1 is 0, so everything is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// ANSI colour index 0-7 to the PC palette (red and blue swap places).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int IndexOf(const VTermColor& c, bool is_fg) {
  // Tested first because libvterm marks a default colour with a flag beside its type; it would
  // otherwise pass for an ordinary colour.
  if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  // 256 stands for a direct RGB colour: it lies above 15, so PcColour answers -1.
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : 256;
}

}  // namespace

int PcColour(int index, bool is_fg, bool bold, bool bold_brightens) {
  if (index < 0) return is_fg ? (bold && bold_brightens ? 15 : 7) : 0;
  if (index > 15) return -1;
  // Index 9 (bright red) maps to 4 and gains 8, giving 12. Index 3 with bold maps to 6, and the
  // next line makes it 14.
  int pc = kAnsiToPc[index % 8] + (index >= 8 ? 8 : 0);
  if (is_fg && bold && bold_brightens && pc < 8) pc += 8;
  return pc;
}

// A reversed cell shows its background colour as text, and bold never brightens that.
int PcForeground(const Cell& cell, bool bold_brightens) {
  return cell.reverse ? PcColour(IndexOf(cell.bg, false), false, false)
                      : PcColour(IndexOf(cell.fg, true), true, cell.bold, bold_brightens);
}

int PcBackground(const Cell& cell) {
  return cell.reverse ? PcColour(IndexOf(cell.fg, true), true, cell.bold) : PcColour(IndexOf(cell.bg, false), false, false);
}

VtScreen::VtScreen(int rows, int cols, bool utf8) : rows_(rows), cols_(cols), utf8_(utf8) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  vterm_output_set_callback(vt_, &VtScreen::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.bell = &VtScreen::OnBell;
  callbacks_.sb_pushline = &VtScreen::OnPushLine;
  callbacks_.settermprop = &VtScreen::OnTermProp;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  // As xterm does: a program that switches to the alternate screen loses what
  // it showed there when it switches back.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

// The screen belongs to the terminal and is freed with it.
VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::Feed(std::string_view bytes) {
  std::string joined;
  if (utf8_) {
    // A character cut at the end of the last read waits for the rest.
    joined = std::exchange(unfinished_, std::string()) + std::string(bytes);
    const std::size_t whole = WholeCharacters(joined);
    unfinished_ = joined.substr(whole);
    bytes = std::string_view(joined).substr(0, whole);
  }
  while (!bytes.empty()) {
    std::size_t n = std::min(bytes.size(), kFeedPiece);
    // Pieces end between characters too.
    for (std::size_t back = 0; utf8_ && n < bytes.size() && back < 3 && n > 1 &&
                               (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80;
         ++back) {
      --n;
    }
    vterm_input_write(vt_, bytes.data(), n);
    bytes.remove_prefix(n);
  }
  vterm_screen_flush_damage(screen_);
}

void VtScreen::SetReplySink(std::function<void(std::string_view)> sink) { reply_ = std::move(sink); }

std::string VtScreen::Row(int row) const {
  std::string s;
  for (int col = 0; col < cols_;) {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    s += CellText(c);
    // A wide character takes two columns, and its second cell has no text of its own. The minimum
    // of 1 keeps the loop moving.
    col += std::max<int>(1, c.width);
  }
  return TrimRight(s);
}

std::vector<std::string> VtScreen::Rows() const {
  std::vector<std::string> out;
  for (int r = 0; r < rows_; ++r) out.push_back(Row(r));
  return out;
}

// Matches within one row only, so text wrapped over two rows is not found, nor is text whose
// trailing blanks Row has trimmed.
int VtScreen::FindRow(std::string_view text, int from) const {
  for (int r = std::max(0, from); r < rows_; ++r) {
    if (Row(r).find(text) != std::string::npos) return r;
  }
  return -1;
}

int VtScreen::FindColumn(int row, std::string_view text) const {
  // Cells, not bytes: walk the row cell by cell and compare from each start.
  for (int start = 0; start < cols_; ++start) {
    std::string s;
    // With "é:" at the left edge, searching for ":" gives column 1, though its byte offset is 2.
    // Blanks are kept here, unlike in Row.
    for (int col = start; col < cols_ && s.size() < text.size(); ++col) s += CellAt(row, col).text;
    if (s.compare(0, text.size(), text) == 0) return start;
  }
  return -1;
}

int VtScreen::LastNonBlankRow() const {
  for (int r = rows_ - 1; r >= 0; --r) {
    if (!Row(r).empty()) return r;
  }
  return -1;
}

// Colours are copied as stored, without applying reverse; PcForeground and PcBackground do the
// swap. The position must lie on the screen.
Cell VtScreen::CellAt(int row, int col) const {
  VTermScreenCell c;
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
  Cell out{CellText(c), c.fg, c.bg};
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  return out;
}

VTermPos VtScreen::Cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos;
}

std::string VtScreen::Dump() const {
  // Starts on a new line so that row 0 lines up with the others after a failure message.
  std::string out = "\n";
  for (int r = 0; r < rows_; ++r) {
    char num[16];
    snprintf(num, sizeof num, "%2d|", r);
    out += num + Row(r) + "\n";
  }
  return out;
}

int VtScreen::OnBell(void* user) {
  ++static_cast<VtScreen*>(user)->bells_;
  return 1;
}

int VtScreen::OnTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<VtScreen*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
  if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = val->number;
  return 1;
}

// Lines are appended as they leave the top, which keeps scrollback_ oldest first.
int VtScreen::OnPushLine(int cols, const VTermScreenCell* cells, void* user) {
  std::string s;
  for (int i = 0; i < cols; ++i) s += CellText(cells[i]);
  static_cast<VtScreen*>(user)->scrollback_.push_back(TrimRight(s));
  return 1;
}

void VtScreen::OnOutput(const char* bytes, size_t len, void* user) {
  auto* self = static_cast<VtScreen*>(user);
  // Without a sink the answer is dropped. The view covers libvterm's own buffer, so a sink that
  // keeps the bytes must copy them.
  if (self->reply_) self->reply_(std::string_view(bytes, len));
}

}  // namespace e2e
