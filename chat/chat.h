// The chats and the operator's status line.
#pragma once

namespace parlance {

class DoorContext;

void DrawStatusLine(DoorContext& ctx);
void SplitScreenChat(DoorContext& ctx);
void LineChat(DoorContext& ctx);

}  // namespace parlance
