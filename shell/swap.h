// The swap executor's start-up and shutdown. With no shared memory between
// the door and its child only the decisions remain: never EMS, a swap file
// in the start-up directory when there is room for the door's image.
#pragma once
#include <string>

namespace parlance {

class DoorContext;

// Creates the swap file `name` (kept open for the run) when its directory
// has strictly more free bytes than the door's image; true when it did.
// False, changing nothing, once a file is held.
bool SwapInit(DoorContext& ctx, const std::string& name);
// Deletes the swap file SwapInit made.
void SwapShutdown(DoorContext& ctx);

}  // namespace parlance
