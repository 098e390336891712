// The speaker back-ends other than WAV, and the choice among them.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <cstring>
#include <fstream>

#include "sound/sound.h"
#include "sound/speaker_bell.h"
#include "sound/speaker_pcspkr.h"
#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::FakeClock;
using testing::FakeDisplay;
using testing::TempDir;

TEST(BellSpeaker, RingsWhenAToneStartsAtMostEveryQuarterSecond) {
  FakeClock clock;
  FakeDisplay display;
  BellSpeaker bell(clock, display);
  struct Step { int64_t at_ms; unsigned hz; int beeps; };
  // The beeps are a running total, since one bell and one display serve all the steps. The tone
  // refused at 249 ms does not start the quarter second again: at 250 ms the last ring, at 0, is
  // 250 ms back, so the bell rings.
  const std::vector<Step> steps = {
      {0, 18, 0},      // too low: no tone
      {0, 1000, 1},
      {100, 900, 1},   // within 250 ms of the last ring
      {249, 800, 1},
      {250, 800, 2},
      {400, 0, 2},     // a stop never rings
      {900, 440, 3},
  };
  for (const auto& s : steps) {
    clock.now_ms = s.at_ms;
    if (s.hz) bell.Tone(s.hz);
    else bell.NoTone();
    EXPECT_EQ(display.beeps, s.beeps) << "at " << s.at_ms;
  }
}

TEST(PcSpeaker, WritesSoundEventsAndStopsOnTheWayOut) {
  TempDir dir;
  const std::string dev = dir.path() + "/event";
  std::ofstream(dev).close();
  {
    // The inner scope destroys the speaker before the file is read, because the last 0 is only
    // written by its destructor.
    auto s = PcSpeaker::OpenDevice(dev);
    ASSERT_TRUE(s);
    s->Tone(440);
    s->Tone(12);  // ignored
    s->NoTone();
    s->Tone(880);
  }
  std::string raw = dir.Read("event");
  ASSERT_EQ(raw.size() % sizeof(input_event), 0u);
  std::vector<int> values;
  for (std::size_t at = 0; at < raw.size(); at += sizeof(input_event)) {
    input_event ev;
    // Copied out because the string's bytes need not be aligned for input_event. The whole-record
    // check above keeps the last copy inside the string.
    std::memcpy(&ev, raw.data() + at, sizeof ev);
    EXPECT_EQ(ev.type, EV_SND);
    EXPECT_EQ(ev.code, SND_TONE);
    values.push_back(ev.value);
  }
  // The probe, the tones, and the stop at destruction.
  EXPECT_EQ(values, (std::vector<int>{0, 440, 0, 880, 0}));
  EXPECT_EQ(PcSpeaker::OpenDevice(dir.path() + "/missing/event"), nullptr);
}

TEST(MakeSpeaker, ChoosesFromTheSetting) {
  TempDir dir;
  FakeClock clock;
  FakeDisplay display;
  struct Case { std::string setting; bool rings; int notes; };
  // What "auto", an empty setting and an unknown one come to depends on the machine, so the bell
  // is expected exactly when no PC speaker opens.
  const bool pc = PcSpeaker::Open() != nullptr;
  const std::vector<Case> cases = {
      {"none", false, 0},
      {"bell", true, 0},
      {"wav:" + dir.path() + "/x.wav", false, 0},
      {"wav:/nonexistent-dir/x.wav", false, 1},
      {"auto", !pc, 0},
      {"", !pc, 0},
      {"loud", !pc, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    FakeDisplay d;
    auto s = MakeSpeaker(c.setting, clock, d);
    ASSERT_TRUE(s);
    s->Tone(1000);
    s->NoTone();
    EXPECT_EQ(d.beeps, c.rings ? 1 : 0);
    ASSERT_EQ(int(d.lines.size()), c.notes);
    if (c.notes) {
      EXPECT_EQ(d.lines[0].substr(0, 2), "\xFE ");
    }
  }
  // Beeps and notes are the same for this setting as for "none", so only the file shows that a WAV
  // speaker was made.
  EXPECT_TRUE(dir.Exists("x.wav"));
}

}  // namespace
}  // namespace parlance
