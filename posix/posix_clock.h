// The clock on Linux: local time, a monotonic millisecond count and sleeping.
#pragma once
#include <functional>

#include "platform/clock.h"

namespace parlance {

class PosixClock final : public Clock {
 public:
  LocalTime Now() override;
  // Sleeps the whole time, whatever signals come, unless termination is
  // requested: then it returns at once, so the run can wind down.
  // While asleep, `serve` runs whenever `fd` turns readable (the console's
  // sockets: a viewer attaching during a page tune is let in at once); when
  // it returns true, something waits to be shown, and the sleep ends early
  // for the sleeper to show it and sleep on.
  void Sleep(unsigned ms) override;
  int64_t MonotonicMs() override;
  void ServeWhileAsleep(int fd, std::function<bool()> serve) {
    serve_fd_ = fd;
    serve_ = std::move(serve);
  }

 private:
  int serve_fd_ = -1;
  std::function<bool()> serve_;
};

}  // namespace parlance
