// The door driver: start-up, the greeting, dispatch and the way back.
#pragma once
#include <string>
#include <vector>

namespace parlance {

class DoorContext;

// Runs the whole door for these parameters and returns the exit code.
int RunDoor(DoorContext& ctx, const std::vector<std::string>& args);

}  // namespace parlance
