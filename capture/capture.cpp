// The chat capture file CHAT.LOG in the support path: creation lines once, then
// a header, the chat's lines and a footer for every recording.
#include "capture/capture.h"

#include <optional>
#include <string>

#include "core/context.h"
#include "files/files.h"
#include "util/clock_text.h"
#include "util/text.h"

namespace parlance {

namespace {

constexpr int kRuleWidth = 79;

// The file itself, kept in the door context for the run.
struct CaptureFile {
  std::optional<AppendLog> log;
};

std::optional<AppendLog>& File(DoorContext& ctx) { return ctx.layers.Get<CaptureFile>().log; }

// A line with its DOS line end.
std::string Line(std::string_view text) { return Cut(std::string(text)) + "\r\n"; }

}  // namespace

// Each block (the creation lines with the first header, a header, a line, a
// footer) is one write: doors sharing CHAT.LOG never split one another's.
void OpenCapture(DoorContext& ctx) {
  const LocalTime now = ctx.platform.clock.Now();
  const std::string time = TimeString(now);
  const std::string date = DateString(now);
  const std::string creation =
      Line("ASCII Capture File Created At " + time + " On " + date) + Line(std::string(kRuleWidth, '*'));
  const std::string header = Line(ctx.cfg.SysopName + " Chatting With " + ctx.caller.UserName) +
                             Line("Time: " + time + " - Date: " + date) + Line(std::string(kRuleWidth, '-'));
  File(ctx) = AppendLog::Open(ctx.cfg.SupportPath + "CHAT.LOG", creation, header);
  // The chat goes on; the status line shows the recording OFF.
  if (!File(ctx)) ctx.caller.CaptureOn = false;
}

void CaptureLine(DoorContext& ctx, std::string_view text) {
  if (auto& log = File(ctx)) log->Append(Line(text));
}

void CloseCapture(DoorContext& ctx) {
  auto& log = File(ctx);
  if (!log) return;
  const LocalTime now = ctx.platform.clock.Now();
  log->Append(Line(std::string(kRuleWidth, '-')) +
              Line("ASCII Capture File Closed At " + TimeString(now) + " On " + DateString(now)) +
              Line(std::string(kRuleWidth, '*')));
  log.reset();
}

bool CaptureFileOpen(DoorContext& ctx) { return File(ctx).has_value(); }

}  // namespace parlance
