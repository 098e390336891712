// The system usage log: one time-stamped CR LF line per event.
#pragma once
#include <string_view>

namespace parlance {

class DoorContext;

// Appends one entry in one write; a missing file is made with its header and
// the entry together. Failures lose the entry and nothing else (an existing
// file that cannot be appended to is never replaced). The first failure of
// a run is said to the operator, with the path and the reason.
void WriteUsageLog(DoorContext& ctx, std::string_view text);

}  // namespace parlance
