// Placeholders for the chats and the status line until the chat subsystem
// lands: each returns at once, so the run goes on to its closing steps.
#include "chat/chat.h"

namespace parlance {

void DrawStatusLine(DoorContext&) {}
void SplitScreenChat(DoorContext&) {}
void LineChat(DoorContext&) {}

}  // namespace parlance
