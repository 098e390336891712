// The two chats as the driver and the page start them.
#include "chat/chat.h"
#include "chat/split_chat.h"

namespace parlance {

void SplitScreenChat(DoorContext& ctx) {
  SplitChat chat(ctx);
  chat.Run();
}

}  // namespace parlance
