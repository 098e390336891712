// The DD-Mon-YYYY and HH:MM:SS stamps.
#include "util/clock_text.h"

#include <cstdio>

namespace parlance {

namespace {
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}

std::string DateString(const LocalTime& t) {
  // A month out of range cannot come from a clock; show it rather than crash.
  const char* month = (t.month >= 1 && t.month <= 12) ? kMonthNames[t.month - 1] : "???";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%s-%04d", t.day, month, t.year);
  return buf;
}

std::string TimeString(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

}  // namespace parlance
