// The page: reason, paging text, the operator's notice and the page cycles.
#include "paging/page_flow.h"

#include <optional>
#include <vector>

#include "comm/caller_line.h"
#include "comm/door_output.h"
#include "core/context.h"
#include "core/usage_log.h"
#include "files/files.h"
#include "paging/page_music.h"
#include "prompts/keys.h"
#include "prompts/line_input.h"
#include "prompts/text_display.h"
#include "util/keycodes.h"

namespace parlance {

namespace {

std::string AskReason(DoorContext& ctx) {
  const ConfigRecord& cfg = ctx.cfg;
  if (ctx.caller.AnsiMode) DoorSetColor(ctx, cfg.ReasonFg, cfg.DefaultBg);
  DoorWrite(ctx, cfg.ReasonPrompt);
  LineInputSettings s;
  s.MaxLen = uint8_t(79 - cfg.ReasonPrompt.size());
  s.InputMode = 0;
  s.LineFg = cfg.EditFg;
  s.LineBg = cfg.EditBg;
  s.EndFg = cfg.DefaultFg;
  s.EndBg = cfg.DefaultBg;
  s.MinLen = 0;
  s.MinSpaces = 0;
  s.MaxSpaces = 255;
  s.EscAborts = true;
  s.FieldFillChar = 176;
  std::string reason = DoorInputLine(ctx, s).Text;
  DoorWriteLn(ctx);
  DoorWriteLn(ctx);
  return reason;
}

// For the operator only: three light grey bars at the top of the local
// screen, and one more for each note the console has.
void ShowNotice(DoorContext& ctx, const std::string& reason, const std::vector<std::string>& notes) {
  Console& con = ctx.console;
  const uint8_t attr = con.Attr();
  const int x = con.WhereX(), y = con.WhereY();
  con.SetLocalColor(0, 7);
  con.GotoXY(1, 1);
  auto bar = [&](const std::string& text) {
    con.ClrEol();
    con.WriteLn(text);
  };
  bar("\xFE You Are Being Paged... Press [C] To Chat Or [A] To Abort");
  bar("\xFE User Paging: " + ctx.caller.UserName);
  if (!ctx.cfg.ReasonPrompt.empty()) {
    bar("\xFE Reason: " + reason);
    WriteUsageLog(ctx, "Reason: " + reason);
  }
  for (const std::string& note : notes) bar(note);
  con.SetAttr(attr);
  con.GotoXY(x, y);
}

// Sounds one cycle; an outcome when the tune ended the page.
std::optional<PageOutcome> SoundCycle(DoorContext& ctx) {
  const ConfigRecord& cfg = ctx.cfg;
  // Only an ordinary file is a tune: anything else (a FIFO, a device, a
  // directory) gets the beep, as a missing file does.
  std::optional<InputFile> file;
  if (!cfg.PageMusicFile.empty()) file = InputFile::Open(cfg.SupportPath + cfg.PageMusicFile);
  if (file) {
    DosTextReader tune(std::move(*file), kMaxTuneBytes);
    switch (PlayPageTune(ctx, tune)) {
      case TuneEnd::CarrierLost: return PageNotAnswered;
      case TuneEnd::CallerAborted: return PageUserAborted;
      case TuneEnd::Played: return std::nullopt;
    }
  }
  CheckCarrier(ctx);
  if (!ctx.caller.Online) return PageNotAnswered;
  PageFallbackBeep(ctx);
  return std::nullopt;
}

// The operator's answer, read straight from the local keyboard.
std::optional<PageOutcome> LocalAnswer(DoorContext& ctx) {
  Keyboard& kb = ctx.platform.keyboard;
  if (!kb.KeyPressed()) return std::nullopt;
  uint8_t key = kb.ReadKey();
  if (key == 0 && kb.KeyPressed()) {
    if (kb.ReadKey() == scan::kF10) return PageAnswered;
    return std::nullopt;
  }
  switch (key) {
    case keycode::kCtrlK: case keycode::kEsc: return PageUserAborted;
    case 'C': case 'c': return PageAnswered;
    case 'A': case 'a': return PageSysopAborted;
    default: return std::nullopt;
  }
}

}  // namespace

PageOutcome PageOperator(DoorContext& ctx) {
  const ConfigRecord& cfg = ctx.cfg;
  DoorWriteLn(ctx);
  std::string reason;
  if (!cfg.ReasonPrompt.empty()) {
    ctx.platform.status.Set(Activity::kAskingReason);
    reason = AskReason(ctx);
    if (!ctx.caller.Online || reason.empty()) return PageCancelled;
  }
  ShowTextFile(ctx, "PAGE", cfg.PagingString, cfg.PagingFg, cfg.DefaultBg);
  DoorWriteLn(ctx);
  WriteUsageLog(ctx, "User Paged System Operator For Chat");
  // Operators away from the screen hear of the page too (list, page command).
  ctx.platform.status.Set(Activity::kPaging, reason);
  ShowNotice(ctx, reason, ctx.platform.status.TakeNotes());

  for (int cycle = 1; cycle <= cfg.PageCount; ++cycle) {
    CheckCarrier(ctx);
    if (!ctx.caller.Online) return PageNotAnswered;
    if (FossilCharReady(ctx)) {
      uint8_t key = DoorGetKey(ctx);
      if (key == keycode::kCtrlK || key == keycode::kEsc) return PageUserAborted;
    }
    if (auto ended = SoundCycle(ctx)) return *ended;
    if (auto answer = LocalAnswer(ctx)) return *answer;
  }
  return PageNotAnswered;
}

}  // namespace parlance
