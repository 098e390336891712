// The clock on Linux: local time, a monotonic millisecond count and sleeping.
#pragma once
#include "platform/clock.h"

namespace parlance {

class PosixClock final : public Clock {
 public:
  LocalTime Now() override;
  // Sleeps the whole time even when signals interrupt it.
  void Sleep(unsigned ms) override;
  int64_t MonotonicMs() override;
};

}  // namespace parlance
