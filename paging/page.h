// Paging: the paging-hours check, the page and what each outcome shows.
#pragma once

namespace parlance {

class DoorContext;

// Runs the page (and the chat when the operator answers); returns when the
// caller is done.
void PageSysop(DoorContext& ctx);

}  // namespace parlance
