// The colour picker's window, grid, marker and sample line, and the colour
// item that opens it.
#include "config_editor/color_picker.h"

#include <string>

#include "config_editor/field_editor.h"
#include "config_editor/form_colors.h"
#include "config_editor/local_keys.h"
#include "util/keycodes.h"
#include "util/text.h"

namespace parlance {

namespace {

// Draws a grid of colour pairs in a pop-up window and lets the arrow keys move a marker over it,
// changing the caller's two colour values in place. ColorItem is the form's side: it waits on a
// highlighted label and calls ColorPicker on Enter, then goes on waiting. Row 1 of the window
// holds the sample line, so foreground f sits on row f + 2.
constexpr int kMaxFg = 15, kMaxBg = 7;

// One cell of the grid; the last one stops short of the window's last
// column so that the window does not scroll.
void DrawCell(Console& con, int fg, int bg, char mark) {
  con.SetLocalColor(fg, bg);
  if (fg == kMaxFg && bg == kMaxBg) {
    // Two characters end in the window's next-to-last column; ClrEol then colours the last one
    // without moving the cursor on.
    con.Write(std::string{' ', mark});
    con.ClrEol();
  } else {
    con.Write(std::string{' ', mark, ' '});
  }
}

// A value outside the grid (a hand-made PARLANCE.CFG) gets no marker.
void Mark(Console& con, int fg, int bg, char mark) {
  if (fg > kMaxFg || bg > kMaxBg) return;
  // Cells are three columns wide with the mark in the middle: background 7, foreground 15 starts
  // at column 22, row 17.
  con.GotoXY(3 * bg + 1, fg + 2);
  DrawCell(con, fg, bg, mark);
}

}  // namespace

void ColorPicker(const LocalDesk& desk, uint8_t& fg, uint8_t& bg, bool fg_enabled, bool bg_enabled) {
  Console& con = desk.console;
  desk.windows.OpenWindow(49, 4, 74, 22, 15, 1, 1, false, true, "");
  desk.windows.SetWindowCursor(0);
  // Leaves row 1 free for the sample. The grid needs no further line breaks, because eight cells
  // of three columns fill a row of 24.
  con.WriteLn();
  for (int f = 0; f <= kMaxFg; ++f)
    for (int b = 0; b <= kMaxBg; ++b) DrawCell(con, f, b, '*');
  for (;;) {
    // Kept so that the old cell gets its star back after the key has changed fg or bg.
    const uint8_t was_fg = fg, was_bg = bg;
    Mark(con, fg, bg, '\xFE');
    con.GotoXY(1, 1);
    con.SetLocalColor(fg, bg);
    con.Write("      Color Sample");
    con.ClrEol();
    const LocalKey key = ReadLocalKey(desk);
    if (key.extended) {
      switch (key.code) {
        case scan::kLeft: if (bg_enabled && bg > 0) --bg; break;
        case scan::kRight: if (bg_enabled && bg < kMaxBg) ++bg; break;
        case scan::kUp: if (fg_enabled && fg > 0) --fg; break;
        case scan::kDown: if (fg_enabled && fg < kMaxFg) ++fg; break;
        default: break;
      }
    }
    Mark(con, was_fg, was_bg, '*');
    if (!key.extended && (key.code == keycode::kEnter || key.code == keycode::kEsc)) break;
  }
  desk.windows.CloseWindow();
}

void ColorItem(const LocalDesk& desk, std::string_view label, uint8_t& fg, uint8_t& bg, bool fg_enabled,
               bool bg_enabled) {
  Console& con = desk.console;
  const auto& enabled = desk.field.options.ExitKeyEnabled;
  // One space, 13 label cells and one space, then 15 backspaces, so the cursor is back at the
  // item's start for the next write.
  const std::string cells = " " + PadRight(label, 13) + " " + std::string(15, '\b');
  con.SetLocalColor(0, 7);
  for (bool done = false; !done;) {
    con.Write(cells);
    const LocalKey key = ReadLocalKey(desk);
    const auto leave = [&](uint8_t code) {
      desk.field.EditExitCode = code;
      done = true;
    };
    if (key.extended && key.code == scan::kUp && enabled[exit_code::kUp]) leave(exit_code::kUp);
    else if (key.extended && key.code == scan::kDown && enabled[exit_code::kDown]) leave(exit_code::kDown);
    else if (!key.extended && key.code == keycode::kEnter) ColorPicker(desk, fg, bg, fg_enabled, bg_enabled);
    else if (!key.extended && key.code == keycode::kEsc) leave(exit_code::kEsc);
  }
  con.SetLocalColor(15, FormBg(con));
  con.Write(cells);
  con.SetLocalColor(7, FormBg(con));
}

}  // namespace parlance
