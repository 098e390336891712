// The paging-hours check and what each page outcome shows, logs and starts.
#include "chat/line_chat.h"
#include "chat/split_chat.h"
#include "comm/door_output.h"
#include "core/context.h"
#include "core/usage_log.h"
#include "paging/page_flow.h"
#include "paging/page_sysop.h"
#include "prompts/text_display.h"
#include "util/clock_text.h"
#include "util/text.h"

namespace parlance {

namespace {

constexpr int32_t kDaySeconds = 86400;
constexpr uint8_t kLightGreen = 10;

// The bounds check comes first because substr throws when the start lies past the end; a text too
// short for the field gives 0 instead.
int32_t Slice(std::string_view t, std::size_t from) {
  return from < t.size() ? StrToInt(t.substr(from, 2)) : 0;
}

void OutOfHours(DoorContext& ctx) {
  const ConfigRecord& cfg = ctx.cfg;
  DoorWriteLn(ctx);
  ShowTextFile(ctx, "PAGEHOUR",
               "Paging Hours Are From " + cfg.PageStart + " To " + cfg.PageEnd +
                   ".  Try Again Between Those Times",
               kLightGreen, cfg.DefaultBg);
  DoorWriteLn(ctx);
  WriteUsageLog(ctx, "User Was Out Of Paging Hours");
}

// An unanswered or refused page: its screen or line, a blank line, the log.
void PageEnded(DoorContext& ctx, const char* screen, const std::string& fallback, uint8_t fg,
               std::string_view log) {
  ShowTextFile(ctx, screen, fallback, fg, ctx.cfg.DefaultBg);
  DoorWriteLn(ctx);
  WriteUsageLog(ctx, log);
}

}  // namespace

int32_t TimeToSeconds(std::string_view t) {
  // The offsets step over the separators without checking them: 22:30:05 gives 79200 + 1800 + 5 =
  // 81005.
  return Slice(t, 0) * 3600 + Slice(t, 3) * 60 + Slice(t, 6);
}

bool WithinPagingHours(std::string_view now, std::string_view start, std::string_view end) {
  int32_t n = TimeToSeconds(now), s = TimeToSeconds(start), e = TimeToSeconds(end);
  // A time before the start is taken as the next day's, so both wraps measure from the same start.
  // For 22:00 to 02:00 at 01:00, now becomes 90000 and the end 93600, which is inside; for 08:00
  // to 17:00 at 07:00, now becomes 111600, past the end at 61200. Equal start and end admit just
  // that one second.
  if (n < s) n += kDaySeconds;
  if (e < s) e += kDaySeconds;
  return s <= n && n <= e;
}

void PageSysop(DoorContext& ctx) {
  const ConfigRecord& cfg = ctx.cfg;
  const std::string now = TimeString(ctx.platform.clock.Now());
  // With :00 added, an end of 17:00 still admits 17:00:00 but not 17:00:01.
  if (!WithinPagingHours(now, cfg.PageStart + ":00", cfg.PageEnd + ":00")) {
    OutOfHours(ctx);
    return;
  }
  switch (PageOperator(ctx)) {
    case PageNotAnswered:
      PageEnded(ctx, "PAGENOAV", cfg.UnavailableString, cfg.NotAvailFg, "SysOp Did Not Answer Page");
      break;
    case PageAnswered:
      WriteUsageLog(ctx, "SysOp Chatted With User");
      // Set before the chat call, which holds control until the chat is over; the reset below the
      // switch then covers every outcome.
      ctx.platform.status.Set(Activity::kChat);
      if (ctx.caller.SplitScreen) SplitScreenChat(ctx);
      else LineChat(ctx);
      break;
    case PageSysopAborted:
      PageEnded(ctx, "PAGEABRT", cfg.AbortString, cfg.AbortedFg, "SysOp Aborted Page");
      break;
    case PageUserAborted:
      WriteUsageLog(ctx, "User Aborted Page");
      break;
    // Leaves no screen and no log entry here, unlike the other outcomes.
    case PageCancelled:
      break;
  }
  ctx.platform.status.Set(Activity::kRunning);
}

}  // namespace parlance
