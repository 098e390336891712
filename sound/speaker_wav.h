// The speaker rendered to a WAV file: every tone and the silences between
// tones become square-wave PCM, timed by the clock, so a sysop can listen to
// a tune (and a test can measure it). A tone above half the sample rate, out
// of a speaker's hearing anyway, is written as silence.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace parlance {

class WavSpeaker final : public Speaker {
 public:
  // nullptr when the file cannot be created.
  static std::unique_ptr<WavSpeaker> Create(const std::string& path, Clock& clock);
  ~WavSpeaker() override;  // writes what is sounding and completes the header
  WavSpeaker(const WavSpeaker&) = delete;
  WavSpeaker& operator=(const WavSpeaker&) = delete;

  void Tone(unsigned hz) override;
  void NoTone() override;

  static constexpr unsigned kRate = 22050;
  // A silence is cut to the longest pause a tune line can ask for, so a door
  // left idle between bells does not grow the file without end.
  static constexpr int64_t kMaxSilenceMs = 65535;

 private:
  WavSpeaker(std::FILE* f, Clock& clock) : f_(f), clock_(clock) {}
  void WriteUntil(int64_t now_ms);
  void WriteHeader(uint32_t data_bytes);

  std::FILE* f_;
  Clock& clock_;
  bool started_ = false;    // nothing is written before the first tone
  unsigned hz_ = 0;         // sounding now; 0 is silence
  int64_t last_ms_ = 0;     // clock time written up to
  int64_t audio_ms_ = 0;    // length of the audio written so far
  uint64_t samples_ = 0;
  double phase_ = 0;        // 0..1 through the current square-wave period
  bool ok_ = true;
};

}  // namespace parlance
