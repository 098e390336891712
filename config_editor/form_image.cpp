// ConfigScreenImage, built once from its rows of frame and label text.
#include "config_editor/form_image.h"

#include <string>
#include <string_view>

namespace parlance {

namespace {

// Builds the form's empty background as screen cells, a character byte followed by an attribute
// byte, for RunConfigEditor to copy into the console and write the values over. Build fills the
// blanks, then the side borders, then the texts, each step writing over the one before.
constexpr uint8_t kFormAttr = 0x1F;

// A run of text from a 1-based row and column, one byte to a cell. It must end within its row,
// because nothing clips it.
struct Text {
  int row, col;
  std::string_view text;
};

// Rows 2-24 have the side borders besides these. The question marks are
// escaped so that no trigraph can form.
constexpr Text kTexts[] = {
    {1, 1, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5"},
    {1, 18, "Parlance Configuration Utility - Version 6.1a"},
    {1, 64, "\xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB"},
    {2, 3, "Page Reason Prompt:"},
    {4, 3, "Paging String: (PAGE.\?\?\?)"},
    {6, 3, "Page Abort String: (PAGEABRT.\?\?\?)"},
    {8, 3, "SysOp Unavailable String: (PAGENOAV.\?\?\?)"},
    {10, 3, "Text File Path:"},
    {12, 3, "BBS Support Path: (For System Log, Page File, And Chat Log)"},
    {15, 3, "System Operator Name:"},
    {16, 3, "Paging Hours - Start:"},
    {16, 31, "- End:"},
    {18, 6, "Page Music File:"},
    {18, 37, "Colors:"},
    {18, 47, "Defaults"},
    {18, 62, "Paging FG"},
    {19, 6, "System Log File:"},
    {19, 47, "String Edits"},
    {19, 62, "Reason FG"},
    {20, 3, "Min Baud For Split Screen:"},
    {20, 47, "Win Border"},
    {20, 62, "Not Avail FG"},
    {21, 5, "Number Of Times To Page:"},
    {21, 62, "Aborted FG"},
    {22, 5, "Let Users Redraw Screen:"},
    {22, 62, "Chat User FG"},
    {23, 3, "Scroll Text At End Of Win:"},
    {23, 62, "Chat SysOp FG"},
    {24, 4, "Use Direct Screen Writes:"},
    {25, 1, "\xC8\xCD\xB5"},
    {25, 5, "[Up]/[Down] To Select"},
    {25, 28, "[Enter] To Change A Color"},
    {25, 55, "[Esc] To Exit And Save"},
    {25, 78, "\xC6\xCD\xBC"},
};

ScreenBuffer Build() {
  ScreenBuffer image{};
  auto put = [&](int col, int row, char c) {
    // Two bytes to a cell, row after row: with 80 columns, row 1 column 3 is byte 4 and row 2
    // column 1 is byte 160.
    const std::size_t i = std::size_t(((row - 1) * kScreenCols + col - 1) * 2);
    image[i] = uint8_t(c);
    image[i + 1] = kFormAttr;
  };
  // Gives every cell the form's attribute, including those no text reaches.
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col) put(col, row, ' ');
  // Rows 1 and 25 are left out because their corners and lines come from kTexts.
  for (int row = 2; row <= 24; ++row) {
    put(1, row, '\xBA');
    put(kScreenCols, row, '\xBA');
  }
  for (const Text& t : kTexts)
    for (std::size_t i = 0; i < t.text.size(); ++i) put(t.col + int(i), t.row, t.text[i]);
  return image;
}

}  // namespace

const ScreenBuffer& ConfigScreenImage() {
  // Built on the first call and shared from then on; a caller that needs other attributes changes
  // its own copy, as the editor does for mono.
  static const ScreenBuffer image = Build();
  return image;
}

}  // namespace parlance
