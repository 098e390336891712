// A terminal screen as an xterm would show it: bytes go into libvterm, rows
// and cells (text, colours) come out as Unicode and PC colour numbers.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

namespace e2e {

struct Cell {
  std::string text;  // UTF-8, a space for an empty cell
  VTermColor fg, bg;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// The PC text colour (0-15 foreground, 0-7 background) a cell shows, reading
// the terminal's own default colours as light grey on black and a bold
// low-intensity foreground as its bright form; -1 for a colour outside the
// 16-colour palette.
// With bold_brightens false a bold foreground keeps its own colour, as VTE
// terminals draw it by default: only a bright code (90-97) shows bright.
int PcForeground(const Cell& cell, bool bold_brightens = true);
int PcBackground(const Cell& cell);
// The same reading for any terminal: `index` is the palette index of the
// colour (-1 the terminal's default, anything above 15 outside the palette).
int PcColour(int index, bool is_fg, bool bold, bool bold_brightens = true);

class VtScreen {
 public:
  // utf8 false reads every byte as one character (the caller's CP437 line).
  VtScreen(int rows, int cols, bool utf8);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void Feed(std::string_view bytes);
  // Where the terminal's answers to queries (cursor reports and the like) go.
  void SetReplySink(std::function<void(std::string_view)> sink);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // The row's text with trailing blanks removed.
  std::string Row(int row) const;
  std::vector<std::string> Rows() const;
  // First row at or after `from` containing the text, or -1.
  int FindRow(std::string_view text, int from = 0) const;
  bool Contains(std::string_view text) const { return FindRow(text) >= 0; }
  // Column (0-based, in cells) where the text starts on that row, or -1.
  int FindColumn(int row, std::string_view text) const;
  int LastNonBlankRow() const;
  Cell CellAt(int row, int col) const;
  VTermPos Cursor() const;
  int bells() const { return bells_; }
  // The cursor as the terminal shows it: visible or hidden, and its shape
  // (VTERM_PROP_CURSORSHAPE_BLOCK, _UNDERLINE or _BAR_LEFT).
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }
  // Lines pushed off the top, oldest first.
  const std::vector<std::string>& scrollback() const { return scrollback_; }
  // Every row, numbered, for failure messages.
  std::string Dump() const;

 private:
  static int OnBell(void* user);
  static int OnTermProp(VTermProp prop, VTermValue* val, void* user);
  static int OnPushLine(int cols, const VTermScreenCell* cells, void* user);
  static void OnOutput(const char* bytes, size_t len, void* user);

  int rows_, cols_;
  bool utf8_;
  std::string unfinished_;  // a UTF-8 character cut by the last Feed
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  std::function<void(std::string_view)> reply_;
  int bells_ = 0;
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  std::vector<std::string> scrollback_;
};

}  // namespace e2e
