// The clock service: local time for the stamps and a blocking millisecond delay.
#pragma once
#include <cstdint>

#include "util/clock_text.h"

namespace parlance {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  virtual void Sleep(unsigned ms) = 0;      // blocks; 0 returns at once
  virtual int64_t MonotonicMs() = 0;         // for deadlines and sound timing
};

}  // namespace parlance
