// YesNoToggle: "Yes" or "No " highlighted while selected.
#include "config_editor/yes_no_toggle.h"

#include "config_editor/field_editor.h"
#include "config_editor/form_colors.h"
#include "config_editor/local_keys.h"
#include "util/keycodes.h"

namespace parlance {

namespace {
// The value, and the cursor back on its first cell.
void Show(Console& con, bool value) { con.Write(value ? "Yes\b\b\b" : "No \b\b\b"); }
}  // namespace

// Space changes the value at once and no key restores it: starting from false, Space then Esc
// returns true with the Esc exit code. The caller tells the ways out apart by EditExitCode.
bool YesNoToggle(const LocalDesk& desk, bool value) {
  Console& con = desk.console;
  const auto& enabled = desk.field.options.ExitKeyEnabled;
  con.SetLocalColor(0, 7);
  for (bool done = false; !done;) {
    Show(con, value);
    const LocalKey key = ReadLocalKey(desk);
    const auto leave = [&](uint8_t code) {
      desk.field.EditExitCode = code;
      done = true;
    };
    if (key.extended) {
      if (key.code == scan::kUp && enabled[exit_code::kUp]) leave(exit_code::kUp);
      else if (key.code == scan::kDown && enabled[exit_code::kDown]) leave(exit_code::kDown);
    } else if (key.code == ' ') {
      value = !value;
    } else if (key.code == keycode::kEnter) {
      // Enter shares Down's exit code, so where that exit is disabled Enter does nothing.
      if (enabled[exit_code::kDown]) leave(exit_code::kDown);
    } else if (key.code == keycode::kEsc) {
      // Esc needs no enabling. ReadLocalKey also gives Esc once termination is requested, which is
      // what ends this loop then.
      leave(exit_code::kEsc);
    }
  }
  con.SetLocalColor(7, FormBg(con));
  Show(con, value);
  return value;
}

}  // namespace parlance
