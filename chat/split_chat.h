// The split-screen chat's state and steps: the caller's pane above, the
// operator's below, each with its own cursor, lines and colour.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "chat/hot_keys.h"

namespace parlance {

class DoorContext;

// The split-screen chat, from its screen drawn to the operator leaving it.
void SplitScreenChat(DoorContext& ctx);

struct ChatPane {
  uint8_t first_row;
  uint8_t last_row;
  uint8_t fg;
  int col = 1;                     // where the next character goes
  int row;                         // first_row + lines.size()
  std::string line;                // the line being typed, at most 80
  std::vector<std::string> lines;  // the finished lines shown above it, top first
};

class SplitChat final : public ChatHotKeys {
 public:
  explicit SplitChat(DoorContext& ctx);
  void Run();

  bool SplitScreen() const override { return true; }
  std::vector<std::string> Unfinished() const override;
  void Shell() override;
  void Upload() override;

  // The drawing steps, also used after a shell or a sent file.
  void DrawChatScreen();
  void ClearPane(ChatPane& pane);
  void RedrawPanes();

 private:
  void Start();
  void Finish();
  void TickClock();
  void OperatorTurn(uint8_t key);
  void CallerTurn(uint8_t byte);
  void HandOver(ChatPane& to);
  void PaneKey(ChatPane& pane, uint8_t byte);
  void LineEnd(ChatPane& pane);
  void Wrap(ChatPane& pane);
  void PaneFull(ChatPane& pane, const std::string& last);
  void BackToOperatorPane();
  void Capture(const ChatPane& pane, const std::string& text);
  bool IsSysop(const ChatPane& pane) const { return &pane == &sysop_; }
  void Color(uint8_t fg);
  void DrawClock(const std::string& hhmm);

  DoorContext& ctx_;
  ChatPane caller_;
  ChatPane sysop_;
  bool sysop_typing_ = false;
  bool plug_mode_ = false;
  bool exit_requested_ = false;
  std::string last_clock_;
  // Who wrote each line in CHAT.LOG, taken from the names at the start.
  std::string sysop_initials_;
  std::string user_initials_;
};

}  // namespace parlance
