// The date and time stamps used by the logs, the status line and paging hours.
#pragma once
#include <string>

namespace parlance {

// A broken-down local time, as the platform clock reports it.
struct LocalTime {
  int year = 2000;   // four digits
  int month = 1;     // 1-12
  int day = 1;       // 1-31
  int hour = 0;      // 0-23
  int minute = 0;
  int second = 0;
};

std::string DateString(const LocalTime& t);  // DD-Mon-YYYY
std::string TimeString(const LocalTime& t);  // HH:MM:SS

}  // namespace parlance
