// The terminal bell standing in for the speaker.
#include "sound/speaker_bell.h"

namespace parlance {

void BellSpeaker::Tone(unsigned hz) {
  if (hz <= kSilentMaxHz) return;
  int64_t now = clock_.MonotonicMs();
  if (rung_ && now - last_ms_ < kMinGapMs) return;
  rung_ = true;
  last_ms_ = now;
  display_.Beep();
}

}  // namespace parlance
