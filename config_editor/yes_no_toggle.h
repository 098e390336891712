// The Yes/No items of the configuration form.
#pragma once

namespace parlance {

struct LocalDesk;

// At the cursor: Space flips the value; Enter and Down (when exit code 5 is
// enabled), Up (when 4 is) and Esc leave with EditExitCode 5, 4 or 0.
// Gives the new value.
bool YesNoToggle(const LocalDesk& desk, bool value);

}  // namespace parlance
