// The Yes/No items of the configuration form.
#pragma once

namespace parlance {

class DoorContext;

// At the cursor: Space flips the value; Enter and Down (when exit code 5 is
// enabled), Up (when 4 is) and Esc leave with EditExitCode 5, 4 or 0.
// Gives the new value.
bool YesNoToggle(DoorContext& ctx, bool value);

}  // namespace parlance
