// The operator's hot keys that both chats share: the dispatch of an
// extended key, hang-up, the capture toggle, and closing the capture when a
// chat ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace parlance {

class DoorContext;

// What a chat lends the shared hot keys.
class ChatHotKeys {
 public:
  virtual bool SplitScreen() const = 0;
  // The unfinished lines as the capture file takes them.
  virtual std::vector<std::string> Unfinished() const = 0;
  virtual void Shell() = 0;   // the shell and the chat's repaint after it
  virtual void Upload() = 0;  // the upload request and what follows it

 protected:
  ~ChatHotKeys() = default;
};

// An extended key from the local keyboard, by its scan code: Alt-H, Alt-L,
// Alt-J and Alt-U act; every other key does nothing.
void HandleHotKey(DoorContext& ctx, uint8_t scan, ChatHotKeys& chat);

// "<Click>" to the caller, then the line is hung up and Online cleared.
// The split-screen chat says it below its help bar.
void HangUpCaller(DoorContext& ctx, bool split_screen);
// Alt-L: the recording on, or off after the unfinished lines; the status
// line shows the new state.
void ToggleCapture(DoorContext& ctx, const std::vector<std::string>& unfinished);
// Every ending of a chat: an open recording gets the unfinished lines and
// its footer, and is off afterwards.
void EndCapture(DoorContext& ctx, const std::vector<std::string>& unfinished);

}  // namespace parlance
