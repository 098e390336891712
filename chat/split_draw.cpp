// The split-screen chat's drawing: the whole chat screen, a cleared pane,
// and both panes repainted from their remembered lines.
#include <string_view>

#include "chat/chat_input.h"
#include "chat/split_chat.h"
#include "comm/door_output.h"
#include "core/context.h"
#include "util/text.h"

namespace parlance {

namespace {

// Both bars are held to 78 columns so that neither reaches column 80, where the local screen would
// wrap at once.
constexpr std::string_view kTitle =
    "  Parlance - Version 6.1a - Split-Screen Sysop Chat For Linux Bulletin Boards.";
static_assert(kTitle.size() == 78);
constexpr std::string_view kHelpBar =
    "  Ctrl-W - Clears Your Window  -  Ctrl-R - Re-Displays The Chat Display Screen";
static_assert(kHelpBar.size() == 78);
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kSysopBarRow = 13;
constexpr uint8_t kHelpBarRow = 24;
constexpr uint8_t kClockCol = 61;
constexpr uint8_t kPaneRows = 10;
constexpr uint8_t kPaneCols = 80;

}  // namespace

void SplitChat::Color(uint8_t fg) { DoorSetColor(ctx_, fg, ctx_.cfg.DefaultBg); }

// Uses whatever colour is current and leaves the cursor after the time, so callers must reposition
// it before writing pane text.
void SplitChat::DrawClock(const std::string& hhmm) {
  DoorGotoXY(ctx_, kClockCol, kSysopBarRow);
  DoorWrite(ctx_, DateString(ctx_.platform.clock.Now()) + " - " + hhmm);
  last_clock_ = hhmm;
}

void SplitChat::DrawChatScreen() {
  const ConfigRecord& cfg = ctx_.cfg;
  DoorClearScreen(ctx_);
  Color(kLightCyan);
  DoorWriteLn(ctx_, kTitle);
  // The bar colours must be set before the rows are cleared and their text written.
  DoorSetColor(ctx_, cfg.BorderFg, cfg.BorderBg);
  DoorClearEol(ctx_);
  DoorWrite(ctx_, Cut(" Remote User: " + ctx_.caller.UserName, 78));
  DoorGotoRow(ctx_, kSysopBarRow);
  DoorClearEol(ctx_);
  DoorWrite(ctx_, " Local SysOp: " + cfg.SysopName);
  // Drawn after the name: the 14-character label plus a name over 46 characters runs into column
  // 61, and the clock overwrites it there.
  DrawClock(ClockHhMm(ctx_));
  DoorGotoRow(ctx_, kHelpBarRow);
  DoorClearEol(ctx_);
  DoorWrite(ctx_, kHelpBar);
}

// Clears the screen only; the pane's lines, row and col stay as they were.
void SplitChat::ClearPane(ChatPane& pane) {
  Color(pane.fg);
  DoorGotoRow(ctx_, pane.first_row);
  if (ctx_.caller.AvatarMode) {
    // One clear-area code instead of ten cleared rows.
    const char attr = char(pane.fg + 16 * ctx_.cfg.DefaultBg);
    // The area starts at the cursor, hence the row move first. Foreground 11 on background 1 gives
    // attribute 27.
    DoorWrite(ctx_, std::string{'\x16', '\x0c', attr, char(kPaneRows), char(kPaneCols)});
    return;
  }
  // Stops one row short, so ten rows take nine line feeds and the cursor never enters the bar
  // below.
  for (int row = pane.first_row; row < pane.last_row; ++row) {
    DoorClearEol(ctx_);
    DoorWrite(ctx_, "\n");
  }
  DoorClearEol(ctx_);
  DoorGotoRow(ctx_, pane.first_row);
}

// Erases nothing first, so old text beyond the new stays. The caller's pane comes last and keeps
// the cursor and colour.
void SplitChat::RedrawPanes() {
  for (ChatPane* pane : {&sysop_, &caller_}) {
    DoorGotoRow(ctx_, pane->first_row);
    Color(pane->fg);
    std::string text;
    for (const std::string& line : pane->lines) text += line + "\r\n";
    DoorWrite(ctx_, text + pane->line + "_");
  }
}

}  // namespace parlance
