// A party typing alone sends only its characters: one byte per keystroke,
// in both chats and for every kind of terminal that chat serves.
#include <gtest/gtest.h>

#include "chat/line_chat.h"
#include "chat/split_chat.h"
#include "tests/chat/chat_door.h"

namespace parlance {
namespace {

using testing::ChatDoor;

TEST(TypingAlone, OneBytePerKeystroke) {
  struct Case {
    const char* what;
    void (*mode)(ChatDoor&);
    void (*chat)(DoorContext&);
  };
  const std::vector<Case> cases = {
      {"line chat, plain", [](ChatDoor& d) { d.Plain(); }, LineChat},
      {"line chat, ANSI", [](ChatDoor& d) { d.Ansi(); }, LineChat},
      {"line chat, Avatar", [](ChatDoor& d) { d.Avatar(); }, LineChat},
      {"split screen, ANSI", [](ChatDoor& d) { d.Ansi(); }, SplitScreenChat},
      {"split screen, Avatar", [](ChatDoor& d) { d.Avatar(); }, SplitScreenChat},
  };
  for (const auto& c : cases) {
    ChatDoor door;
    c.mode(door);
    door.Caller("a");
    std::vector<int> caller_keys, local_keys;
    for (char k : std::string("bcdef")) caller_keys.push_back(door.Caller(std::string(1, k)));
    door.Local("g");
    for (char k : std::string("hijkl")) local_keys.push_back(door.Local(std::string(1, k)));
    c.chat(door.ctx);
    for (int step : caller_keys) EXPECT_EQ(door.Reply(step).size(), 1u) << c.what << " caller";
    for (int step : local_keys) EXPECT_EQ(door.Reply(step).size(), 1u) << c.what << " operator";
  }
}

}  // namespace
}  // namespace parlance
