// The speaker: a tone starts and runs until stopped; timing is the clock's.
#pragma once

namespace parlance {

// A PC speaker gives no audible tone at or below this frequency, so a tone
// asking for it leaves the speaker as it is.
inline constexpr unsigned kSilentMaxHz = 18;

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Tone(unsigned hz) = 0;   // kSilentMaxHz or less does nothing
  virtual void NoTone() = 0;
};

class SilentSpeaker final : public Speaker {
 public:
  void Tone(unsigned) override {}
  void NoTone() override {}
};

}  // namespace parlance
