// Paging: the paging-hours check, the page and what each outcome shows.
#pragma once
#include <cstdint>
#include <string_view>

namespace parlance {

class DoorContext;

// Runs the page (and the chat when the operator answers); returns when the
// caller is done.
void PageSysop(DoorContext& ctx);

// Seconds since midnight of an HH:MM:SS text; a slice that is not a number
// counts as 0.
int32_t TimeToSeconds(std::string_view hhmmss);
// Whether now lies in the window start..end, both inclusive; a window whose
// end is before its start runs past midnight.
bool WithinPagingHours(std::string_view now, std::string_view start, std::string_view end);

}  // namespace parlance
