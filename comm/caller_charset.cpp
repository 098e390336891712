// Choosing the caller's character set, and the cursor-report question that
// tells a UTF-8 terminal from a CP437 one.
#include "comm/caller_charset.h"

#include "comm/utf8_port.h"
#include "comm/line_state.h"
#include "core/context.h"
#include "util/text.h"

namespace parlance {
namespace {

constexpr int kAnswerMs = 500;
// Column 1, then "ä" in UTF-8 (two bytes: two CP437 glyphs), then the
// question.
constexpr std::string_view kProbe = "\r\xC3\xA4\x1B[6n";
constexpr std::string_view kErase = "\r\x1B[K";
constexpr int kMaxDigits = 4;

}  // namespace

std::optional<CallerCharset> ParseCallerCharset(std::string_view value) {
  const std::string v = UpperCase(value);
  if (v.empty() || v == "CP437") return CallerCharset::kCp437;
  if (v == "UTF8" || v == "UTF-8") return CallerCharset::kUtf8;
  if (v == "AUTO") return CallerCharset::kAuto;
  return std::nullopt;
}

std::optional<int> CursorReportReader::Feed(uint8_t b) {
  const bool digit = b >= '0' && b <= '9';
  if (b == 0x1B) {
    state_ = 1;
  } else if (state_ == 1 && b == '[') {
    state_ = 2, digits_ = 0;
  } else if (state_ == 2 && digit && digits_ < kMaxDigits) {
    ++digits_;
  } else if (state_ == 2 && b == ';' && digits_ > 0) {
    state_ = 3, digits_ = 0, column_ = 0;
  } else if (state_ == 3 && digit && digits_ < kMaxDigits) {
    ++digits_, column_ = column_ * 10 + (b - '0');
  } else if (state_ == 3 && b == 'R' && digits_ > 0) {
    state_ = 0;
    return column_;
  } else {
    state_ = 0;
  }
  return std::nullopt;
}

bool DetectUtf8Terminal(DoorContext& ctx) {
  Port& port = ctx.port();
  Clock& clock = ctx.platform.clock;
  port.Transmit(kProbe);
  const int64_t deadline = clock.MonotonicMs() + kAnswerMs;
  CursorReportReader reader;
  std::optional<int> column;
  // What the caller sends before the report is not a key: the door has
  // not asked for any yet.
  while (!column) {
    while (!column && port.CharReady()) column = reader.Feed(port.Receive());
    const int64_t left = deadline - clock.MonotonicMs();
    if (column || left <= 0 || ctx.platform.waiter.TerminationRequested() || !port.Carrier()) break;
    ctx.WaitForInput(WaitFor::kPort, int(left));
  }
  port.Transmit(kErase);
  return column == 2;
}

void SetUpCallerCharset(DoorContext& ctx) {
  const auto charset = ParseCallerCharset(LineStateOf(ctx).charset_setting);
  if (!charset)
    ctx.LocalLine("\xFE PARLANCE_CHARSET Is Not cp437, utf8 Or auto: Caller Gets CP437");
  if (ctx.caller.LocalMode || ctx.caller.AvatarMode || !charset || *charset == CallerCharset::kCp437)
    return;
  if (*charset == CallerCharset::kAuto && (!ctx.caller.AnsiMode || !DetectUtf8Terminal(ctx))) return;
  ctx.SetPort(std::make_unique<Utf8Port>(ctx.TakePort()));
  LineStateOf(ctx).xterm_caller = true;
}

}  // namespace parlance
