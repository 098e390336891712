// The terminal bell standing in for the speaker: one ring when a tone starts.
#pragma once
#include <cstdint>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/speaker.h"

namespace parlance {

class BellSpeaker final : public Speaker {
 public:
  BellSpeaker(Clock& clock, Display& display) : clock_(clock), display_(display) {}
  void Tone(unsigned hz) override;
  void NoTone() override {}

  // Rings closer together than this merge, so a tune rings and does not buzz.
  static constexpr int64_t kMinGapMs = 250;

 private:
  Clock& clock_;
  Display& display_;
  bool rung_ = false;
  int64_t last_ms_ = 0;
};

}  // namespace parlance
