// What the caller's terminal speaks (PARLANCE_CHARSET: cp437, utf8 or auto)
// and the line set up for it before the first byte of the banner.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace parlance {

class DoorContext;

enum class CallerCharset { kCp437, kUtf8, kAuto };

// An unset or empty value is cp437; nullopt when the value is none of the three.
std::optional<CallerCharset> ParseCallerCharset(std::string_view value);

// A cursor-position report (ESC [ row ; column R), a byte at a time: the
// column once the report is complete. Anything else starts it afresh.
class CursorReportReader {
 public:
  std::optional<int> Feed(uint8_t byte);

 private:
  int state_ = 0;  // 0 before ESC, 1 after it, 2 in the row, 3 in the column
  int digits_ = 0;
  int column_ = 0;
};

// Sends one two-byte UTF-8 character and asks the terminal where its cursor
// went: one column on means UTF-8. No answer within the deadline is CP437.
// What was sent is erased again.
bool DetectUtf8Terminal(DoorContext& ctx);

// Puts the caller's line into the form the line state's charset_setting
// asks for. Avatar callers keep CP437 (their codes carry raw bytes), and
// auto asks only an ANSI terminal. Does nothing in local mode.
void SetUpCallerCharset(DoorContext& ctx);

}  // namespace parlance
