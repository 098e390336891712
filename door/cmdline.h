// Command-line options.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parlance {

class DoorContext;

// Applies the options left to right. Throws DoorExit{1} after its message
// for no parameters or a missing drop file.
void ParseCommandLine(DoorContext& ctx, const std::vector<std::string>& args);

// The port number when the options would read a DOOR32.SYS that puts the
// caller on standard I/O; nullopt otherwise. It reads only that file and
// writes nothing, so it may run before the first line of text.
std::optional<uint16_t> Door32StdioPortAhead(const std::vector<std::string>& args);

}  // namespace parlance
