// The split-screen chat's loop: both sides in turn, the clock, the pane
// keys, word wrap, full panes, the hot keys and plug mode.
#include "chat/split_chat.h"

#include "capture/capture.h"
#include "chat/chat_input.h"
#include "chat/hot_keys.h"
#include "chat/initials.h"
#include "chat/status_line.h"
#include "chat/upload.h"
#include "comm/caller_line.h"
#include "comm/door_output.h"
#include "core/context.h"
#include "prompts/keys.h"
#include "prompts/text_display.h"
#include "shell/shell.h"
#include "util/keycodes.h"
#include "util/text.h"

namespace parlance {

namespace {

constexpr std::size_t kLineCap = 80;
// The column sits one past the last character typed, so the 75th character moves it to 76 and
// triggers the wrap.
constexpr int kWrapBeyondCol = 75;
constexpr std::size_t kUploadNameCap = 70;
constexpr uint8_t kPaneCols = 80;

}  // namespace

// Each pane has ten rows, 3 to 12 for the caller and 14 to 23 for the operator, and its cursor
// starts at column 1 of the first.
SplitChat::SplitChat(DoorContext& ctx)
    : ctx_(ctx),
      caller_{3, 12, ctx.cfg.ChatUserFg, 1, 3, {}, {}},
      sysop_{14, 23, ctx.cfg.ChatSysopFg, 1, 14, {}, {}} {}

// Each pass takes at most one key from the operator and one byte from the caller, so neither side
// can hold up the other. Esc and a lost line both leave through Finish.
void SplitChat::Run() {
  Start();
  Woken woken;  // before the first wait, both sides are looked at
  while (!exit_requested_) {
    CheckCarrier(ctx_);
    if (!ctx_.caller.Online) break;
    TickClock();
    bool busy = false;
    if (!plug_mode_ && woken.keys) {
      if (auto key = LocalKey(ctx_)) {
        busy = true;
        OperatorTurn(*key);
        if (!ctx_.caller.Online) break;  // hung up
      }
    }
    // Read even in plug mode, where the byte is then replaced: left unread, it would stay waiting
    // on the line and keep waking the loop.
    std::optional<uint8_t> byte = woken.line ? CallerKey(ctx_) : std::nullopt;
    if (byte) busy = true;
    if (plug_mode_) {
      // The operator types as the caller; the caller's own bytes are dropped.
      byte = woken.keys ? LocalKey(ctx_) : std::nullopt;
      if (byte) busy = true;
    }
    if (byte) CallerTurn(*byte);
    if (busy) EndTurn(ctx_);
    woken = busy ? Leftover(ctx_) : Woken{false, false};
    // Otherwise sleep until either side has something; the wait says which.
    if (!woken.keys && !woken.line && !exit_requested_)
      woken = ChatWait(ctx_, MsToNextMinute(ctx_.platform.clock.Now()));
  }
  Finish();
}

void SplitChat::Start() {
  ctx_.emulator.ClearPendingAnsi();
  ctx_.caller.CaptureOn = false;
  sysop_typing_ = plug_mode_ = exit_requested_ = false;
  sysop_initials_ = Initials(ctx_.cfg.SysopName);
  user_initials_ = Initials(ctx_.caller.UserName);
  DrawChatScreen();
  DoorGotoRow(ctx_, sysop_.first_row);
  Color(sysop_.fg);
  DoorWrite(ctx_, "_");
  DoorGotoRow(ctx_, caller_.first_row);
  Color(caller_.fg);
}

void SplitChat::Finish() {
  EndCapture(ctx_, Unfinished());
  if (exit_requested_ && ctx_.caller.Online) DoorClearScreen(ctx_);
}

// Drawing the clock moves the cursor and changes the colour, so both go back to the pane last
// typed in; otherwise the next echo would land beside the clock.
void SplitChat::TickClock() {
  const std::string now = ClockHhMm(ctx_);
  if (now == last_clock_) return;
  DoorSetColor(ctx_, ctx_.cfg.BorderFg, ctx_.cfg.BorderBg);
  DrawClock(now);
  const ChatPane& active = sysop_typing_ ? sysop_ : caller_;
  Color(active.fg);
  DoorGotoXY(ctx_, uint8_t(active.col), uint8_t(active.row));
}

// The hand-over comes before the key is acted on, so that its echo appears in the operator's pane
// and colour.
void SplitChat::OperatorTurn(uint8_t key) {
  if (!sysop_typing_) HandOver(sysop_);
  if (key == keycode::kExtended) {
    HandleHotKey(ctx_, LocalScanCode(ctx_), *this);
    if (!ctx_.caller.Online) return;
  } else {
    PaneKey(sysop_, key);
  }
  sysop_typing_ = true;
}

void SplitChat::CallerTurn(uint8_t byte) {
  if (sysop_typing_) HandOver(caller_);
  PaneKey(caller_, byte);
  sysop_typing_ = false;
}

void SplitChat::HandOver(ChatPane& to) {
  // A marker where the idle pane's cursor rests; the new pane's own marker
  // goes under the cursor.
  DoorWrite(ctx_, "_");
  Color(to.fg);
  DoorGotoXY(ctx_, uint8_t(to.col), uint8_t(to.row));
  DoorWrite(ctx_, " \b");
}

void SplitChat::PaneKey(ChatPane& pane, uint8_t byte) {
  const bool sysop = IsSysop(pane);
  if (byte == keycode::kDelChar) byte = keycode::kBackspace;
  switch (byte) {
    case keycode::kBackspace:
      // Backspace stays within the current row; rows already finished cannot be edited.
      if (pane.col <= 1 || pane.line.empty()) return;
      --pane.col;
      DoorWrite(ctx_, "\b \b");
      pane.line.pop_back();
      return;
    case keycode::kEnter:
      LineEnd(pane);
      return;
    case keycode::kCtrlW:
      ClearPane(pane);
      pane.col = 1;
      pane.row = pane.first_row;
      pane.line.clear();
      pane.lines.clear();
      return;
    case keycode::kCtrlR:
      if (!sysop && !ctx_.cfg.UsersMayRedraw) return;
      DrawChatScreen();
      RedrawPanes();
      DoorGotoXY(ctx_, uint8_t(pane.col), uint8_t(pane.row));
      Color(pane.fg);
      DoorWrite(ctx_, " \b");
      return;
    // The dropped text is still recorded, marked at its end: "helo" is captured as "helo^Y" after
    // the initials.
    case keycode::kCtrlY:
      DoorWrite(ctx_, "\r");
      DoorClearEol(ctx_);
      Capture(pane, pane.line + "^Y");
      pane.line.clear();
      pane.col = 1;
      return;
    case keycode::kCtrlP:
      // Only the local keyboard reaches the caller's pane while plug mode is on.
      plug_mode_ = sysop;
      return;
    case keycode::kEsc:
      if (sysop) exit_requested_ = true;
      return;
    default:
      if (byte < 32) return;
      DoorWrite(ctx_, std::string(1, char(byte)));
      if (pane.line.size() < kLineCap) pane.line += char(byte);
      ++pane.col;
      if (pane.col > kWrapBeyondCol) Wrap(pane);
  }
}

// Keeps the count of stored lines equal to row minus first_row, which the redraw in PaneFull
// relies on. The line is cleared last because PaneFull and Capture still read it.
void SplitChat::LineEnd(ChatPane& pane) {
  pane.lines.push_back(pane.line);
  ++pane.row;
  pane.col = 1;
  if (pane.row > pane.last_row) PaneFull(pane, pane.line);
  DoorGotoXY(ctx_, uint8_t(pane.col), uint8_t(pane.row));
  DoorClearEol(ctx_);
  Capture(pane, pane.line);
  pane.line.clear();
}

void SplitChat::Wrap(ChatPane& pane) {
  const std::string word = TrailingWord(pane.line);
  if (!word.empty()) {
    // The partial word and the space in front of it leave this row.
    DoorCursorLeft(ctx_, uint8_t(word.size() + 1));
    DoorClearEol(ctx_);
  }
  ++pane.row;
  pane.col = 1;
  // Without a word to carry over, the whole row stays and the next one starts empty.
  const std::string stays = pane.line.substr(0, pane.line.size() - word.size());
  pane.lines.push_back(stays);
  if (pane.row > pane.last_row) PaneFull(pane, stays);
  DoorGotoXY(ctx_, uint8_t(pane.col), uint8_t(pane.row));
  DoorWrite(ctx_, word);
  DoorClearEol(ctx_);
  Capture(pane, stays);
  pane.col = int(word.size()) + 1;
  pane.line = word;
}

// Called once the row has passed last_row, with the finished line already stored; sets the row
// where typing goes on.
void SplitChat::PaneFull(ChatPane& pane, const std::string& last) {
  if (ctx_.cfg.ScrollAtEnd) {
    pane.lines.erase(pane.lines.begin());
    pane.row = pane.last_row;
    if (ctx_.caller.AvatarMode) {
      // One scroll-area-up code moves the whole pane.
      DoorWrite(ctx_, std::string{'\x16', '\x0a', '\x01', char(pane.first_row), '\x01',
                                  char(pane.last_row), char(kPaneCols)});
      return;
    }
    DoorGotoRow(ctx_, pane.first_row);
    // In the caller's pane nine lines remain and fill rows 3 to 11. Row 12 still shows old text,
    // which LineEnd or Wrap clears afterwards.
    for (const std::string& line : pane.lines) {
      DoorWrite(ctx_, line);
      DoorClearEol(ctx_);
      DoorWriteLn(ctx_, "");
    }
    return;
  }
  // The pane starts afresh under the line just finished.
  pane.col = 1;
  // The finished line is repeated on the first row, so typing goes on one below it: row 15 in the
  // operator's pane.
  pane.row = pane.first_row + 1;
  ClearPane(pane);
  DoorWriteLn(ctx_, last);
  pane.lines = {last};
}

void SplitChat::Shell() {
  ShellToDos(ctx_);
  DrawStatusLine(ctx_);
  DrawChatScreen();
  RedrawPanes();
  BackToOperatorPane();
}

void SplitChat::Upload() {
  const auto name = UploadRequest(ctx_, kUploadNameCap);
  if (!name) return;
  DoorSetColor(ctx_, ctx_.cfg.DefaultFg, ctx_.cfg.DefaultBg);
  DoorClearScreen(ctx_);
  DisplayFile(ctx_, *name);
  // Holds the end of the file on screen until Enter, since the redraw below covers it.
  PressEnterPrompt(ctx_);
  DrawStatusLine(ctx_);
  DrawChatScreen();
  RedrawPanes();
  BackToOperatorPane();
}

void SplitChat::BackToOperatorPane() {
  DoorGotoXY(ctx_, uint8_t(sysop_.col), uint8_t(sysop_.row));
  Color(sysop_.fg);
  DoorWrite(ctx_, " \b");  // the marker RedrawPanes left there
}

void SplitChat::Capture(const ChatPane& pane, const std::string& text) {
  if (!ctx_.caller.CaptureOn) return;
  const std::string& initials = IsSysop(pane) ? sysop_initials_ : user_initials_;
  CaptureLine(ctx_, initials + "> " + text);
}

// Uses the same prefixes as Capture, so half-typed lines look like finished ones in the recording;
// empty lines are left out.
std::vector<std::string> SplitChat::Unfinished() const {
  std::vector<std::string> lines;
  if (!sysop_.line.empty()) lines.push_back(sysop_initials_ + "> " + sysop_.line);
  if (!caller_.line.empty()) lines.push_back(user_initials_ + "> " + caller_.line);
  return lines;
}

void SplitScreenChat(DoorContext& ctx) {
  SplitChat chat(ctx);
  chat.Run();
}

}  // namespace parlance
