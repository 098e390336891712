// The speaker: a tone starts and runs until stopped; timing is the clock's.
#pragma once

namespace parlance {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Tone(unsigned hz) = 0;   // 18 Hz or less does nothing
  virtual void NoTone() = 0;
};

class SilentSpeaker final : public Speaker {
 public:
  void Tone(unsigned) override {}
  void NoTone() override {}
};

}  // namespace parlance
