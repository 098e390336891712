// The line chat: both sides type on the one screen, a line at a time.
#pragma once

namespace parlance {

class DoorContext;

void LineChat(DoorContext& ctx);

}  // namespace parlance
