// The operator's status line on row 25 of the local screen: the hot keys
// and whether the chat is being captured. Never sent to the caller.
#pragma once

namespace parlance {

class DoorContext;

void DrawStatusLine(DoorContext& ctx);

}  // namespace parlance
