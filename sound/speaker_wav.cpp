// The speaker rendered to a 16-bit mono PCM WAV file.
#include "sound/speaker_wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace parlance {

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, uint16_t(v));
  Put16(b, uint16_t(v >> 16));
}

void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

constexpr int16_t kAmplitude = 8000;

}  // namespace

std::unique_ptr<WavSpeaker> WavSpeaker::Create(const std::string& path, Clock& clock) {
  // Not inherited by the programs the door runs.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<WavSpeaker> s(new WavSpeaker(f, clock));
  s->WriteHeader(0);
  return s;
}

WavSpeaker::~WavSpeaker() {
  if (started_ && hz_ > 0) WriteUntil(clock_.MonotonicMs());
  uint64_t bytes = samples_ * 2;
  WriteHeader(uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFFu - 36)));
  std::fclose(f_);
}

void WavSpeaker::WriteHeader(uint32_t data_bytes) {
  std::vector<uint8_t> h;
  PutTag(h, "RIFF");
  Put32(h, 36 + data_bytes);
  PutTag(h, "WAVE");
  PutTag(h, "fmt ");
  Put32(h, 16);
  Put16(h, 1);  // PCM
  Put16(h, 1);  // mono
  Put32(h, kRate);
  Put32(h, kRate * 2);
  Put16(h, 2);
  Put16(h, 16);
  PutTag(h, "data");
  Put32(h, data_bytes);
  if (std::fseek(f_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), f_) != h.size())
    ok_ = false;
  std::fseek(f_, 0, SEEK_END);
}

// Writes the span from the last event to now in the current state. Sample
// counts follow the total audio time, so rounding never drifts.
void WavSpeaker::WriteUntil(int64_t now_ms) {
  int64_t span = std::max<int64_t>(0, now_ms - last_ms_);
  if (hz_ == 0) span = std::min(span, kMaxSilenceMs);
  last_ms_ = now_ms;
  audio_ms_ += span;
  uint64_t target = uint64_t(audio_ms_) * kRate / 1000;
  if (!ok_ || target <= samples_) return;
  std::vector<uint8_t> buf;
  buf.reserve((target - samples_) * 2);
  // A tone above half the sample rate cannot be written; it would alias to
  // an audible one where the speaker is beyond hearing. It stays silent.
  const bool sounding = hz_ > 0 && hz_ <= kRate / 2;
  double step = double(hz_) / kRate;
  for (uint64_t i = samples_; i < target; ++i) {
    int16_t v = 0;
    if (sounding) {
      v = phase_ < 0.5 ? kAmplitude : int16_t(-kAmplitude);
      phase_ += step;
      phase_ -= std::floor(phase_);
    }
    Put16(buf, uint16_t(v));
  }
  if (std::fwrite(buf.data(), 1, buf.size(), f_) != buf.size()) ok_ = false;
  samples_ = target;
}

void WavSpeaker::Tone(unsigned hz) {
  if (hz <= kSilentMaxHz) return;  // the speaker keeps its state
  int64_t now = clock_.MonotonicMs();
  if (!started_) {
    started_ = true;
    last_ms_ = now;
  } else {
    WriteUntil(now);
  }
  if (hz != hz_) phase_ = 0;
  hz_ = hz;
}

void WavSpeaker::NoTone() {
  if (!started_) return;
  WriteUntil(clock_.MonotonicMs());
  hz_ = 0;
  phase_ = 0;
}

}  // namespace parlance
