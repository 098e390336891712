// The full-screen configuration editor (/C): the form of 25 items over the
// configuration record, saved to PARLANCE.CFG when the operator leaves it.
#pragma once
#include <string>

#include "core/config.h"

namespace parlance {

struct LocalDesk;

// Edits cfg on the desk until Esc (or the end of the run), saves it, and
// leaves the screen and console as it found them. A path typed relative is
// taken from start_dir. Gives SaveConfig's result: 0 when saved, else why
// not (an errno value).
int RunConfigEditor(const LocalDesk& desk, ConfigRecord& cfg, const std::string& start_dir);

}  // namespace parlance
