// The door driver: start-up, the greeting, dispatch and the way back.
#pragma once
#include <string>
#include <vector>

#include "core/context.h"

namespace parlance {

// What the door's environment says for the run, set by main.
struct DoorEnvironment {
  // PARLANCE_NODE as given: the BBS's node number, for a run whose drop
  // file names none.
  std::string node_setting;
  // --node as given: the node for every run, whatever a drop file says.
  std::string node_option;
};
inline DoorEnvironment& DoorEnvironmentOf(DoorContext& ctx) { return ctx.layers.Get<DoorEnvironment>(); }

// Runs the whole door for these parameters and returns the exit code.
int RunDoor(DoorContext& ctx, const std::vector<std::string>& args);

}  // namespace parlance
