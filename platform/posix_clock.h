// The clock on Linux: local time, a monotonic millisecond count and sleeping.
#pragma once
#include "platform/clock.h"

namespace parlance {

class PosixClock final : public Clock {
 public:
  LocalTime Now() override;
  // Sleeps the whole time, whatever signals come, unless termination is
  // requested: then it returns at once, so the run can wind down.
  void Sleep(unsigned ms) override;
  int64_t MonotonicMs() override;
};

}  // namespace parlance
