// The full-screen configuration editor (/C): the form of 25 items over the
// configuration record, saved to PARLANCE.CFG when the operator leaves it.
#pragma once

namespace parlance {

class DoorContext;

// Edits ctx.cfg on the local screen and keyboard until Esc (or the end of
// the run), saves it, and leaves the screen and console as it found them.
// Gives SaveConfig's result: 0 when saved, else why not (an errno value).
int RunConfigEditor(DoorContext& ctx);

}  // namespace parlance
