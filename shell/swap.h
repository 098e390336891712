// The swap executor's start-up and shutdown. With no shared memory between
// the door and its child only the decisions remain: never EMS, a swap file
// in the start-up directory when there is room for the door's image.
#pragma once
#include <string>

namespace parlance {

class DoorContext;

// Linux: no memory to set aside, only the swap file. Creates `name` (kept
// open for the run) when its directory has strictly more free bytes than
// the door's image; true when it did. False, changing nothing, once a file
// is held.
bool SwapInit(DoorContext& ctx, const std::string& name);
// Linux: deletes the swap file SwapInit made; no memory to give back.
void SwapShutdown(DoorContext& ctx);

}  // namespace parlance
