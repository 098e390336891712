// The speaker rendered to WAV: header, timing by the clock, tones beyond the
// rate kept silent, the file kept from children, and the tones as sox
// measures them.
#include "sound/speaker_wav.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tests/platform/descriptors.h"
#include "tests/platform/sox_peak.h"

namespace parlance {
namespace {

using testing::FakeClock;
using testing::HaveSox;
using testing::SoxPeakHz;
using testing::TempDir;

uint32_t Le32(const std::string& s, std::size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

int16_t Sample(const std::string& wav, std::size_t i) {
  return int16_t(uint16_t(uint8_t(wav[44 + 2 * i]) | uint8_t(wav[45 + 2 * i]) << 8));
}

// Sign changes of the samples in [from, to), as a frequency.
double CrossingHz(const std::string& wav, std::size_t from, std::size_t to) {
  int changes = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    changes += (Sample(wav, i) >= 0) != (Sample(wav, i - 1) >= 0);
  return changes / 2.0 / (double(to - from) / WavSpeaker::kRate);
}

// The test tune: 440 Hz 500 ms, 250 ms of silence, 880 Hz 500 ms, then a long
// idle time that must not be written out.
std::string RenderTestTune(const TempDir& dir) {
  FakeClock clock;
  clock.now_ms = 10000;  // leading time before the first tone is not written
  {
    auto s = WavSpeaker::Create(dir.path() + "/tune.wav", clock);
    EXPECT_TRUE(s);
    s->NoTone();
    s->Tone(440);
    clock.Sleep(500);
    s->NoTone();
    s->Tone(10);  // 18 Hz or less starts nothing: the pause stays silent
    clock.Sleep(250);
    s->Tone(880);
    clock.Sleep(500);
    s->NoTone();
    clock.Sleep(600000);
  }
  return dir.Read("tune.wav");
}

TEST(WavSpeaker, WritesTonesAndSilenceByClockTime) {
  TempDir dir;
  const std::string wav = RenderTestTune(dir);
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(wav, 24), WavSpeaker::kRate);
  const std::size_t samples = 1250 * WavSpeaker::kRate / 1000;
  EXPECT_EQ(Le32(wav, 40), samples * 2);
  EXPECT_EQ(Le32(wav, 4), 36 + samples * 2);
  ASSERT_EQ(wav.size(), 44 + samples * 2);
  const std::size_t half = WavSpeaker::kRate / 2, quarter = WavSpeaker::kRate / 4;
  EXPECT_NEAR(CrossingHz(wav, 0, half), 440, 5);
  for (std::size_t i = half; i < half + quarter; ++i) ASSERT_EQ(Sample(wav, i), 0) << i;
  EXPECT_NEAR(CrossingHz(wav, half + quarter, samples), 880, 5);
}

TEST(WavSpeaker, AToneStillSoundingIsWrittenAtTheEnd) {
  TempDir dir;
  FakeClock clock;
  {
    auto s = WavSpeaker::Create(dir.path() + "/t.wav", clock);
    s->Tone(1000);
    clock.Sleep(100);
  }
  EXPECT_EQ(Le32(dir.Read("t.wav"), 40), 100 * WavSpeaker::kRate / 1000 * 2);
}

TEST(WavSpeaker, AnIdleGapBetweenTonesIsCut) {
  TempDir dir;
  FakeClock clock;
  {
    auto s = WavSpeaker::Create(dir.path() + "/t.wav", clock);
    s->Tone(1000);
    clock.Sleep(100);
    s->NoTone();
    clock.Sleep(3600000);  // an hour between two pages
    s->Tone(1000);
    clock.Sleep(100);
  }
  const uint64_t ms = 100 + WavSpeaker::kMaxSilenceMs + 100;
  EXPECT_EQ(Le32(dir.Read("t.wav"), 40), ms * WavSpeaker::kRate / 1000 * 2);
}

// A PC speaker at 65535 Hz is beyond hearing; written at 22050 samples a
// second it would alias to an audible tone. Up to half the rate a tone is
// written as it is.
TEST(WavSpeaker, TonesAboveHalfTheRateAreSilent) {
  struct Case { unsigned hz; bool silent; };
  const std::vector<Case> cases = {{WavSpeaker::kRate / 2, false}, {WavSpeaker::kRate / 2 + 1, true},
                                   {20000, true}, {65535, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    TempDir dir;
    FakeClock clock;
    {
      auto s = WavSpeaker::Create(dir.path() + "/t.wav", clock);
      s->Tone(c.hz);
      clock.Sleep(100);
      s->NoTone();
    }
    const std::string wav = dir.Read("t.wav");
    const std::size_t samples = 100 * WavSpeaker::kRate / 1000;
    ASSERT_EQ(wav.size(), 44 + samples * 2) << "the tone's time is kept either way";
    std::size_t nonzero = 0;
    for (std::size_t i = 0; i < samples; ++i) nonzero += Sample(wav, i) != 0;
    EXPECT_EQ(nonzero, c.silent ? 0u : samples);
  }
}

TEST(WavSpeaker, TheFileIsNotInheritedByChildPrograms) {
  TempDir dir;
  FakeClock clock;
  auto s = WavSpeaker::Create(dir.path() + "/t.wav", clock);
  ASSERT_TRUE(s);
  EXPECT_EQ(testing::CloseOnExecOf(dir.path() + "/t.wav"), true);
}

TEST(WavSpeaker, UnwritablePathGivesNoSpeaker) {
  FakeClock clock;
  EXPECT_EQ(WavSpeaker::Create("/nonexistent-dir/x.wav", clock), nullptr);
}

TEST(WavSpeaker, SoxHearsTheTones) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  TempDir dir;
  RenderTestTune(dir);
  const std::string path = dir.path() + "/tune.wav";
  EXPECT_NEAR(SoxPeakHz(path, 0, 0.5), 440, 10);
  EXPECT_NEAR(SoxPeakHz(path, 0.75, 0.5), 880, 10);
}

}  // namespace
}  // namespace parlance
