// The PC speaker through the Linux input device of the pcspkr driver.
#pragma once
#include <memory>
#include <string>

#include "platform/speaker.h"

namespace parlance {

class PcSpeaker final : public Speaker {
 public:
  // The first /dev/input/by-path/*pcspkr* device that can be written, or
  // nullptr when there is none.
  static std::unique_ptr<PcSpeaker> Open();
  // A given event device; nullptr when it cannot be opened for writing.
  static std::unique_ptr<PcSpeaker> OpenDevice(const std::string& path);
  ~PcSpeaker() override;
  PcSpeaker(const PcSpeaker&) = delete;
  PcSpeaker& operator=(const PcSpeaker&) = delete;

  void Tone(unsigned hz) override;
  void NoTone() override;

 private:
  explicit PcSpeaker(int fd) : fd_(fd) {}
  bool Send(unsigned hz);
  int fd_;
};

}  // namespace parlance
