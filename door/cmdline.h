// Command-line options.
#pragma once
#include <string>
#include <vector>

namespace parlance {

class DoorContext;

// Applies the options left to right. Throws DoorExit{1} after its message
// for no parameters or a missing drop file.
void ParseCommandLine(DoorContext& ctx, const std::vector<std::string>& args);

}  // namespace parlance
