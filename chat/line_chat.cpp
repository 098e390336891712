// The line chat: operator and caller type into one shared line that both
// screens show at the same cursor, each side in its own colour.
#include "chat/line_chat.h"

#include <string>

#include "capture/capture.h"
#include "chat/chat_input.h"
#include "chat/hot_keys.h"
#include "chat/status_line.h"
#include "chat/upload.h"
#include "comm/caller_line.h"
#include "comm/door_output.h"
#include "core/context.h"
#include "prompts/text_display.h"
#include "shell/shell.h"
#include "util/keycodes.h"
#include "util/text.h"

namespace parlance {

namespace {

constexpr std::size_t kLineCap = 80;
constexpr std::size_t kWrapBeyond = 75;
constexpr std::size_t kUploadNameCap = 60;
constexpr uint8_t kLightGreen = 10;
constexpr uint8_t kWhite = 15;
constexpr uint8_t kRuleWidth = 79;

class LineChatSession final : public ChatHotKeys {
 public:
  explicit LineChatSession(DoorContext& ctx) : ctx_(ctx) {}
  void Run();

  bool SplitScreen() const override { return false; }
  std::vector<std::string> Unfinished() const override {
    return line_.empty() ? std::vector<std::string>{} : std::vector<std::string>{line_};
  }
  void Shell() override;
  void Upload() override;

 private:
  void Start();
  void Finish();
  void Rule();
  void OperatorKey(uint8_t key);
  void CallerByte(uint8_t byte);
  void Edit(uint8_t byte, bool local);
  void Wrap();
  // Colour codes go to colour-capable callers only.
  void Color(uint8_t fg) {
    if (ctx_.caller.AnsiMode) DoorSetColor(ctx_, fg, ctx_.cfg.DefaultBg);
  }

  DoorContext& ctx_;
  std::string line_;  // ChatLine, shared by both sides
  bool sysop_typing_ = true;
  bool exit_requested_ = false;
};

void LineChatSession::Run() {
  Start();
  Woken woken;  // before the first wait, both sides are looked at
  while (!exit_requested_) {
    CheckCarrier(ctx_);
    if (!ctx_.caller.Online) break;
    bool busy = false;
    if (woken.keys) {
      if (auto key = LocalKey(ctx_)) {
        busy = true;
        OperatorKey(*key);
        if (!ctx_.caller.Online) break;  // hung up
      }
    }
    if (auto byte = woken.line ? CallerKey(ctx_) : std::nullopt) {
      busy = true;
      CallerByte(*byte);
    }
    if (busy) EndTurn(ctx_);
    woken = busy ? Leftover(ctx_) : Woken{false, false};
    // Otherwise sleep until either side has something; the wait says which.
    if (!woken.keys && !woken.line && !exit_requested_) woken = ChatWait(ctx_, -1);
  }
  Finish();
}

void LineChatSession::Start() {
  ctx_.emulator.ClearPendingAnsi();
  ctx_.caller.CaptureOn = false;
  Color(kLightGreen);
  DoorWriteLn(ctx_, "");
  DoorWriteLn(ctx_, "SysOp Chat Mode Entered At " + ClockHhMm(ctx_));
  Color(kWhite);
  Rule();
  Color(ctx_.cfg.ChatSysopFg);
  // The greeting starts the operator's first line.
  line_ = Cut("Hello " + ProperCase(FirstWord(ctx_.caller.UserName)) + ", This Is " +
                  ProperCase(ctx_.cfg.SysopName) + ".  ",
              kLineCap);
  DoorWrite(ctx_, line_);
}

void LineChatSession::Finish() {
  EndCapture(ctx_, Unfinished());
  if (!ctx_.caller.Online) return;  // hung up or lost: no farewell
  if (line_.size() > 1) DoorWriteLn(ctx_, "");
  Color(kWhite);
  Rule();
  Color(kLightGreen);
  DoorWriteLn(ctx_, "SysOp Chat Mode Exited At " + ClockHhMm(ctx_));
  Color(kWhite);
}

void LineChatSession::Rule() {
  DoorWriteLn(ctx_, RepeatFor(ctx_, kRuleWidth, ctx_.caller.AnsiMode ? '\xCD' : '-'));
}

void LineChatSession::OperatorKey(uint8_t key) {
  if (!sysop_typing_) {
    Color(ctx_.cfg.ChatSysopFg);
    sysop_typing_ = true;
  }
  if (key == keycode::kExtended) {
    HandleHotKey(ctx_, LocalScanCode(ctx_), *this);
    return;
  }
  Edit(key, true);
}

void LineChatSession::CallerByte(uint8_t byte) {
  if (sysop_typing_) {
    Color(ctx_.cfg.ChatUserFg);
    sysop_typing_ = false;
  }
  Edit(byte, false);
}

void LineChatSession::Edit(uint8_t byte, bool local) {
  if (byte == keycode::kDelChar) byte = keycode::kBackspace;
  switch (byte) {
    case keycode::kBackspace:
      if (line_.empty()) return;
      DoorWrite(ctx_, "\b \b");
      line_.pop_back();
      return;
    case keycode::kEnter:
      DoorWriteLn(ctx_, "");
      if (ctx_.caller.CaptureOn) CaptureLine(ctx_, line_);
      line_.clear();
      return;
    case keycode::kCtrlY:
      DoorWrite(ctx_, "\r" + std::string(line_.size(), ' ') + "\r");
      if (ctx_.caller.CaptureOn) CaptureLine(ctx_, line_ + "^Y");
      line_.clear();
      return;
    case keycode::kEsc:
      if (local) exit_requested_ = true;
      return;
    default:
      if (byte < 32) return;
      DoorWrite(ctx_, std::string(1, char(byte)));
      if (line_.size() < kLineCap) line_ += char(byte);
      if (line_.size() > kWrapBeyond) Wrap();
  }
}

void LineChatSession::Wrap() {
  const std::string word = TrailingWord(line_);
  std::string erase;
  for (std::size_t i = 0; i < word.size(); ++i) erase += "\b \b";
  DoorWrite(ctx_, erase);
  DoorWriteLn(ctx_, "");
  DoorWrite(ctx_, word);
  if (ctx_.caller.CaptureOn) {
    // What stays on the old line, without the space in front of the word.
    const bool spaced = line_.find(' ') != std::string::npos;
    CaptureLine(ctx_, spaced ? line_.substr(0, line_.size() - word.size() - 1) : line_);
  }
  line_ = word;
}

void LineChatSession::Shell() {
  Color(kWhite);
  // The shell's notice is the one-line form without colour codes.
  const bool ansi = ctx_.caller.AnsiMode;
  ctx_.caller.AnsiMode = false;
  if (!line_.empty()) DoorWriteLn(ctx_, "");
  Console& con = ctx_.console;
  // The caller's terminal keeps this colour through the shell, and the line
  // below goes out without codes: the operator sees it in that colour too,
  // on a screen cleared in the default colours.
  const uint8_t sent = con.Attr();
  ShellToDos(ctx_);
  con.SetWindow(1, 1, kScreenCols, kScreenRows);
  con.SetLocalColor(ctx_.cfg.DefaultFg, ctx_.cfg.DefaultBg);
  con.ClrScr();
  DrawStatusLine(ctx_);
  con.SetAttr(sent);
  // The carriage return puts this over the shell's notice on the caller's line.
  DoorWriteLn(ctx_, "\r[SysOp Has Returned, Thanks For Waiting!]");
  ctx_.caller.AnsiMode = ansi;
  Color(ctx_.cfg.ChatSysopFg);
  DoorWrite(ctx_, line_);
}

void LineChatSession::Upload() {
  const auto name = UploadRequest(ctx_, kUploadNameCap);
  if (!name) return;
  if (!line_.empty()) DoorWriteLn(ctx_, "");
  DisplayFile(ctx_, *name);
  DrawStatusLine(ctx_);  // the file may have cleared or scrolled the screen
  Color(ctx_.cfg.ChatSysopFg);
  DoorWrite(ctx_, line_);
}

}  // namespace

void LineChat(DoorContext& ctx) {
  LineChatSession session(ctx);
  session.Run();
}

}  // namespace parlance
