// The colour items of the configuration form and the "Color Sample" picker
// they open: a 16x8 grid of every foreground on every background.
#pragma once
#include <cstdint>
#include <string_view>

namespace parlance {

struct LocalDesk;

// Moves a marker over the grid: Up/Down change fg (when fg_enabled),
// Left/Right change bg (when bg_enabled); Enter or Esc leave, keeping the
// choice either way.
void ColorPicker(const LocalDesk& desk, uint8_t& fg, uint8_t& bg, bool fg_enabled, bool bg_enabled);

// One 15-cell colour item at the cursor, highlighted while selected: Enter
// opens the picker, Up/Down (when their exit codes are enabled) and Esc
// leave with EditExitCode 4, 5 or 0.
void ColorItem(const LocalDesk& desk, std::string_view label, uint8_t& fg, uint8_t& bg, bool fg_enabled,
               bool bg_enabled);

}  // namespace parlance
