// ShellToDos: the caller's notice, CHAT.LOG closed around the visit, the
// operator's command interpreter, and the way back to the start-up directory.
#include "shell/shell.h"

#include "capture/capture.h"
#include "comm/door_output.h"
#include "core/context.h"
#include "core/usage_log.h"
#include "shell/exec.h"

namespace parlance {
namespace {

constexpr char kShelling[] = "Shelling... Type 'EXIT' To Return To Parlance!";
constexpr uint8_t kWhite = 15, kYellow = 14, kRed = 4, kLightGreen = 10;
constexpr uint8_t kNoticeLeft = 20, kNoticeTop = 12;
constexpr uint8_t kNoticeInner = 42;

void FramedNotice(DoorContext& ctx) {
  DoorSetColor(ctx, kWhite, kRed);
  DoorGotoXY(ctx, kNoticeLeft, kNoticeTop);
  DoorWrite(ctx, "\xDB" + RepeatFor(ctx, kNoticeInner, '\xDF') + "\xDB");
  DoorGotoXY(ctx, kNoticeLeft, kNoticeTop + 1);
  DoorWrite(ctx, "\xDB ");
  DoorSetColor(ctx, kYellow, kRed);
  DoorWrite(ctx, "SysOp Has Shelled To DOS, Please Wait...");
  DoorSetColor(ctx, kWhite, kRed);
  DoorWrite(ctx, " \xDB");
  DoorGotoXY(ctx, kNoticeLeft, kNoticeTop + 2);
  DoorWrite(ctx, "\xDB" + RepeatFor(ctx, kNoticeInner, '\xDC') + "\xDB");
  DoorSetColor(ctx, kWhite, ctx.cfg.DefaultBg);
}

void TellCallerToWait(DoorContext& ctx) {
  if (ctx.caller.AnsiMode && ctx.caller.SplitScreen) {
    FramedNotice(ctx);
    return;
  }
  if (ctx.caller.AnsiMode) DoorSetColor(ctx, kLightGreen, ctx.cfg.DefaultBg);
  DoorWrite(ctx, "[SysOp Has Shelled To DOS... Please Wait]");
}

// The door's own directory never moves with the shell's cd here, but one
// removed meanwhile cannot be entered again: the chat goes on regardless.
void ReturnToStartDir(DoorContext& ctx) {
  std::string dir = ctx.vars.StartDir;
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return;
  if (!ctx.platform.processes || ctx.platform.processes->ChangeDirectory(dir)) return;
  WriteUsageLog(ctx, "Could Not Return To " + dir + " After The SysOp Shell");
}

}  // namespace

void ShellToDos(DoorContext& ctx) {
  CallerInfo& c = ctx.caller;
  if (c.CaptureOn) {
    CaptureLine(ctx, "\xFE SysOp Shelled To DOS \xFE");
    CloseCapture(ctx);
  }
  TellCallerToWait(ctx);

  Console& con = ctx.console;
  con.SetWindow(1, 1, kScreenCols, kScreenRows);
  con.SetLocalColor(7, 0);
  con.ClrScr();
  con.WriteLn(kShelling);
  // The caller's notice goes out before the terminal changes hands.
  ctx.port().FlushOutput();
  ctx.Present();
  Display& display = ctx.platform.display;
  display.Suspend();
  display.PrintLine(kShelling);
  // Whether it ran is not looked at: the chat simply goes on.
  (void)RunProgram(ctx, CommandInterpreter(ctx), "");
  display.Resume();

  // Back in the start-up directory first, so CHAT.LOG opens where it was.
  ReturnToStartDir(ctx);
  if (c.CaptureOn) {
    OpenCapture(ctx);
    CaptureLine(ctx, "\xFE SysOp Returned From DOS \xFE");
  }
  if (c.AnsiMode) DoorSetColor(ctx, ctx.cfg.ChatSysopFg, ctx.cfg.DefaultBg);
}

}  // namespace parlance
