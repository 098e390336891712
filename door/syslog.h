// The system usage log: one time-stamped CR LF line per event.
#pragma once
#include <string_view>

namespace parlance {

class DoorContext;

// Appends one entry; creates the file with its header when it cannot be
// appended to. Failures lose the entry and nothing else.
void WriteSystemLog(DoorContext& ctx, std::string_view text);

}  // namespace parlance
