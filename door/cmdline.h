// Command-line options and the drop-file readers they call.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parlance {

class DoorContext;

// Applies the options left to right. Throws DoorExit{1} after its message
// for no parameters or a missing drop file.
void ParseCommandLine(DoorContext& ctx, const std::vector<std::string>& args);

// Text of a fixed-layout field: NUL bytes left out, spaces collapsed.
std::string FixedFieldText(const uint8_t* bytes, std::size_t length);
bool ReadPcboardSys(DoorContext& ctx);
bool ReadDorinfoDef(DoorContext& ctx);

}  // namespace parlance
