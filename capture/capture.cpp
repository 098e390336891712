// The chat capture file CHAT.LOG in the support path: creation lines once, then
// a header, the chat's lines and a footer for every recording.
#include "capture/capture.h"

#include <cstdio>
#include <memory>
#include <string>

#include "core/context.h"
#include "core/syslog.h"
#include "util/clock_text.h"
#include "util/text.h"

namespace parlance {

namespace {

constexpr int kRuleWidth = 79;

// The file itself, kept in the door context for the run.
struct CaptureFile {
  std::unique_ptr<std::FILE, void (*)(std::FILE*)> file{nullptr, [](std::FILE* f) { std::fclose(f); }};
};

std::unique_ptr<std::FILE, void (*)(std::FILE*)>& File(DoorContext& ctx) {
  return ctx.layers.Get<CaptureFile>().file;
}

// One line with its DOS line end in a single write: a write that fails loses
// that line and no other.
void PutLine(std::FILE* f, const std::string& line) {
  const std::string out = Cut(line) + "\r\n";
  if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) std::clearerr(f);
}

}  // namespace

void OpenCapture(DoorContext& ctx) {
  bool created = false;
  std::FILE* f = OpenLogForAppend(ctx.cfg.SupportPath + "CHAT.LOG", created);
  if (!f) {
    // The chat goes on; the status line shows the recording OFF.
    ctx.caller.CaptureOn = false;
    File(ctx).reset();
    return;
  }
  File(ctx).reset(f);

  const LocalTime now = ctx.platform.clock.Now();
  const std::string time = TimeString(now);
  const std::string date = DateString(now);
  if (created) {
    PutLine(f, "ASCII Capture File Created At " + time + " On " + date);
    PutLine(f, std::string(kRuleWidth, '*'));
  }
  PutLine(f, ctx.cfg.SysopName + " Chatting With " + ctx.caller.UserName);
  PutLine(f, "Time: " + time + " - Date: " + date);
  PutLine(f, std::string(kRuleWidth, '-'));
}

void CaptureLine(DoorContext& ctx, std::string_view text) {
  if (std::FILE* f = File(ctx).get()) PutLine(f, std::string(text));
}

void CloseCapture(DoorContext& ctx) {
  std::FILE* f = File(ctx).get();
  if (!f) return;
  const LocalTime now = ctx.platform.clock.Now();
  PutLine(f, std::string(kRuleWidth, '-'));
  PutLine(f, "ASCII Capture File Closed At " + TimeString(now) + " On " + DateString(now));
  PutLine(f, std::string(kRuleWidth, '*'));
  File(ctx).reset();
}

bool CaptureFileOpen(DoorContext& ctx) { return File(ctx) != nullptr; }

}  // namespace parlance
