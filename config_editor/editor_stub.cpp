// Placeholder for the configuration editor until it lands: returns at once,
// and the driver ends the run with exit code 0 as after an edit.
#include "config_editor/editor.h"

namespace parlance {

void RunConfigEditor(DoorContext&) {}

}  // namespace parlance
