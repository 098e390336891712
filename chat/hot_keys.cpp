// The hot-key actions both chats share.
#include "chat/hot_keys.h"

#include "capture/capture.h"
#include "chat/status_line.h"
#include "comm/caller_line.h"
#include "comm/door_output.h"
#include "core/context.h"
#include "util/keycodes.h"

namespace parlance {

namespace {
// The help bar sits on row 24, so the newline sent before "<Click>" puts it below the bar.
constexpr uint8_t kLightRed = 12;
constexpr uint8_t kHelpBarRow = 24;
}  // namespace

// Hang-up and the capture toggle are shared code; the shell and the upload go back to the chat,
// which must repaint its own screen.
void HandleHotKey(DoorContext& ctx, uint8_t scan, ChatHotKeys& chat) {
  switch (scan) {
    case scan::kAltH:
      HangUpCaller(ctx, chat.SplitScreen());
      break;
    case scan::kAltL:
      ToggleCapture(ctx, chat.Unfinished());
      break;
    case scan::kAltJ:
      chat.Shell();
      break;
    case scan::kAltU:
      chat.Upload();
      break;
    default:
      break;
  }
}

void HangUpCaller(DoorContext& ctx, bool split_screen) {
  if (ctx.caller.AnsiMode) DoorSetColor(ctx, kLightRed, ctx.cfg.DefaultBg);
  if (split_screen) {
    DoorGotoRow(ctx, kHelpBarRow);
    DoorWriteLn(ctx, "\n<Click>");
  } else {
    DoorWriteLn(ctx, "<Click>");
  }
  // Door output has waited for "<Click>" to leave before the line drops.
  if (FossilCarrier(ctx)) FossilHangUp(ctx);
  // Cleared even when the carrier was already gone, as the chat loops end on this flag.
  ctx.caller.Online = false;
}

void ToggleCapture(DoorContext& ctx, const std::vector<std::string>& unfinished) {
  ctx.caller.CaptureOn = !ctx.caller.CaptureOn;
  if (ctx.caller.CaptureOn) {
    // OpenCapture clears CaptureOn again when the file cannot be opened, so the status line is
    // drawn after it.
    OpenCapture(ctx);
  } else {
    // CaptureLine goes by the open file, not by CaptureOn, so these lines still land before the
    // footer.
    for (const std::string& line : unfinished) CaptureLine(ctx, line);
    CloseCapture(ctx);
  }
  DrawStatusLine(ctx);
}

void EndCapture(DoorContext& ctx, const std::vector<std::string>& unfinished) {
  if (!ctx.caller.CaptureOn) return;
  for (const std::string& line : unfinished) CaptureLine(ctx, line);
  CloseCapture(ctx);
  // The file is open exactly while CaptureOn is set.
  ctx.caller.CaptureOn = false;
}

}  // namespace parlance
