// The page tune: words, tune lines, playing with keys and carrier looked at
// as they come, and the fallback beep.
#include "paging/page_music.h"

#include <gtest/gtest.h>


#include "tests/paging/paging_door.h"
#include "util/text.h"

namespace parlance {
namespace {

using testing::PagingDoor;

// Words are numbered from 1, and 0 or a number past the last word gives an empty string, so a loop
// can count up until it gets one. A tab is part of a word, not a separator.
TEST(WordAt, SplitsAtRunsOfSpacesOnly) {
  struct Case { std::string line; int n; std::string word; };
  const std::vector<Case> cases = {
      {"  TONE   440  50 ", 1, "TONE"}, {"  TONE   440  50 ", 2, "440"},
      {"  TONE   440  50 ", 3, "50"},   {"  TONE   440  50 ", 4, ""},
      {"TONE\t440 50", 1, "TONE\t440"}, {"", 1, ""}, {"     ", 1, ""},
      {"a b", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WordAt(c.line, c.n), c.word) << c.line << " #" << c.n;
}

// A duration counts hundredths of a second, so it is multiplied by 10 and then, like the
// frequency, cut to its low 16 bits: 25 gives 250 ms, 7000 gives 70000 - 65536 = 4464, and -1
// gives -10, read as 65526. A $ marks hexadecimal: $1B8 is 256 + 176 + 8 = 440. A missing or
// unreadable number is 0, but the line is still a tone.
TEST(ParseTuneLine, ReadsToneAndWaitLines) {
  using K = TuneStep::Kind;
  struct Case { std::string line; K kind; uint16_t hz; uint16_t ms; };
  const std::vector<Case> cases = {
      {"TONE 880 25", K::Tone, 880, 250},
      {"  TONE  880   25  extra words", K::Tone, 880, 250},
      {"WAIT 50", K::Wait, 0, 500},
      {"tone 440 50", K::None, 0, 0},          // keywords are upper case only
      {";TONE 440 50", K::None, 0, 0},
      {" ; TONE 440 50", K::None, 0, 0},       // indented: not a comment, not a keyword
      {" TONE 440 50", K::Tone, 440, 500},     // leading spaces do not matter otherwise
      {"TONE 440", K::Tone, 440, 0},
      {"TONE abc 10", K::Tone, 0, 100},
      {"TONE $1B8 10", K::Tone, 440, 100},
      {"TONE 70000 1", K::Tone, 4464, 10},     // low 16 bits
      {"WAIT 7000", K::Wait, 0, 4464},         // 70000 ms wraps to 4464
      {"WAIT 6553", K::Wait, 0, 65530},
      {"WAIT -1", K::Wait, 0, 65526},
      {"TONE\t440 50", K::None, 0, 0},
      {"", K::None, 0, 0},
  };
  for (const auto& c : cases) {
    TuneStep s = ParseTuneLine(c.line);
    EXPECT_EQ(s.kind, c.kind) << c.line;
    EXPECT_EQ(s.hz, c.hz) << c.line;
    EXPECT_EQ(s.ms, c.ms) << c.line;
  }
}

TEST(TuneLines, EndAtLfCrAndCrLfAndTheFileAtCtrlZ) {
  // The literal is split after \x1a because E is a hexadecimal digit and would become part of the
  // escape. CR LF counts as one line end, so no empty line appears between A and B.
  DosTextReader in("A\r\nB\rC\n" + std::string(300, 'x') + "\nD\x1a" "E\n");
  std::vector<std::string> lines;
  while (!in.AtEnd()) lines.push_back(in.ReadLine(kMaxText));
  // An ASSERT, since the checks below index five lines.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "A");
  EXPECT_EQ(lines[1], "B");
  EXPECT_EQ(lines[2], "C");
  // The 45 characters over the limit are dropped; they do not come back as a line of their own.
  EXPECT_EQ(lines[3], std::string(255, 'x'));
  EXPECT_EQ(lines[4], "D");
}

// Speaker events as (time, hz) pairs; hz 0 is a stop.
using Events = std::vector<std::pair<int64_t, unsigned>>;

// Turns the speaker's record into pairs, so that a whole tune can be compared in one EXPECT.
Events EventsOf(const PagingDoor& door) {
  Events out;
  for (const auto& e : door.speaker.events) out.emplace_back(e.at_ms, e.hz);
  return out;
}

struct PlayCase {
  const char* name;
  std::string tune;
  // Runs while a tone sounds; what it types or feeds is acted on when that line has ended.
  std::function<void(PagingDoor&, int tone)> on_tone;
  TuneEnd end;
  Events events;
};

TEST(PlayPageTune, PlaysLinesAndEndsForKeysAndCarrierAsTheyCome) {
  const std::string two = "TONE 440 50\r\nTONE 880 50\r\n";
  const std::vector<PlayCase> cases = {
      {"tones, waits and silence below 19 Hz",
       "; a comment\r\nTONE 880 25\r\nWAIT 50\r\nTONE 18 100\r\ntone 100 100\r\nTONE 440 50\r\n",
       nullptr, TuneEnd::Played, {{0, 880}, {250, 0}, {1750, 0}, {1750, 440}, {2250, 0}}},
      {"a missing duration stops at once", "TONE 440\r\n", nullptr, TuneEnd::Played,
       {{0, 440}, {0, 0}}},
      {"nothing but comments is silent", ";x\r\n;y\r\n", nullptr, TuneEnd::Played, {}},
      {"empty file", "", nullptr, TuneEnd::Played, {}},
      {"a local key ends the tune at once", two,
       [](PagingDoor& d, int) { d.keyboard.Type("C"); }, TuneEnd::Played, {{0, 440}, {0, 0}}},
      {"the caller's Ctrl-K silences the tone and aborts", two,
       [](PagingDoor& d, int) { d.port->Feed("\x0b"); }, TuneEnd::CallerAborted,
       {{0, 440}, {0, 0}}},
      // Known to be Esc once no key sequence follows it.
      {"the caller's Esc aborts too", two, [](PagingDoor& d, int) { d.port->Feed("\x1b"); },
       TuneEnd::CallerAborted, {{0, 440}, {100, 0}}},
      {"other caller keys are dropped", two, [](PagingDoor& d, int) { d.port->Feed("x"); },
       TuneEnd::Played, {{0, 440}, {500, 0}, {500, 880}, {1000, 0}}},
      {"carrier loss ends the tune at once", two,
       [](PagingDoor& d, int) { d.port->carrier = false; }, TuneEnd::CarrierLost,
       {{0, 440}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PagingDoor door;
    if (c.on_tone) door.hook.on_tone = [&door, &c](int n, unsigned) { c.on_tone(door, n); };
    DosTextReader in(c.tune);
    EXPECT_EQ(PlayPageTune(door.ctx, in), c.end);
    EXPECT_EQ(EventsOf(door), c.events);
  }
}

// Each key or event 100 ms into a three-second tone or pause, followed by a
// short tone: when the tune ends, what the speaker did, and whether the
// operator's key is left for the page flow to read.
TEST(PlayPageTune, KeysInTheMiddleOfALongStepActAtOnce) {
  struct Key {
    const char* name;
    std::function<void(PagingDoor&)> at_100ms;
    TuneEnd end;
    int64_t ended_ms;     // -1: the step runs its three seconds and the tune goes on
    bool key_left = false;
  };
  const std::vector<Key> keys = {
      {"the caller's Ctrl-K", [](PagingDoor& d) { d.port->Feed("\x0b"); }, TuneEnd::CallerAborted, 100},
      {"the caller's Esc, once no sequence follows",
       [](PagingDoor& d) { d.port->Feed("\x1b"); }, TuneEnd::CallerAborted, 200},
      {"the operator's key", [](PagingDoor& d) { d.keyboard.Type("C"); }, TuneEnd::Played, 100, true},
      {"the caller's other key", [](PagingDoor& d) { d.port->Feed("x"); }, TuneEnd::Played, -1},
      {"the caller's arrow key", [](PagingDoor& d) { d.port->Feed("\x1b[A"); }, TuneEnd::Played, -1},
      // The time after it is the hang-up's.
      {"carrier loss", [](PagingDoor& d) { d.port->carrier = false; }, TuneEnd::CarrierLost, 100},
      {"termination", [](PagingDoor& d) { d.waiter.terminate = true; }, TuneEnd::CarrierLost, 100},
  };
  for (const bool tone : {true, false}) {
    for (const auto& k : keys) {
      SCOPED_TRACE(std::string(tone ? "TONE 440 300: " : "WAIT 300: ") + k.name);
      PagingDoor door;
      door.waiter.at.emplace(100, [&door, &k] { k.at_100ms(door); });
      DosTextReader in(std::string(tone ? "TONE 440 300" : "WAIT 300") + "\r\nTONE 880 10\r\n");
      EXPECT_EQ(PlayPageTune(door.ctx, in), k.end);
      Events events;
      const int64_t step_end = k.ended_ms < 0 ? 3000 : k.ended_ms;
      if (tone) events = {{0, 440}, {step_end, 0}};
      if (k.ended_ms < 0) {
        events.insert(events.end(), {{3000, 880}, {3100, 0}});
        EXPECT_EQ(door.clock.now_ms, 3100);
      } else if (k.end != TuneEnd::CarrierLost) {
        EXPECT_EQ(door.clock.now_ms, k.ended_ms);
      }
      EXPECT_EQ(EventsOf(door), events);
      // It came while the step waited, and a caller's key was taken.
      EXPECT_TRUE(door.waiter.at.empty());
      EXPECT_TRUE(door.port->rx.empty());
      EXPECT_EQ(door.keyboard.KeyPressed(), k.key_left);
      EXPECT_EQ(door.waiter.stalled, 0);
    }
  }
}

TEST(PlayPageTune, LongWaitsWrapAroundSixteenBits) {
  PagingDoor door;
  DosTextReader in("WAIT 7000\r\n");
  PlayPageTune(door.ctx, in);
  EXPECT_EQ(door.clock.now_ms, 4464);
}

TEST(PageFallbackBeep, ThreeTonesOfOnePointOneSeconds) {
  PagingDoor door;
  PageFallbackBeep(door.ctx);
  // The tones last 400, 300 and 400 ms. One pitch changes straight into the next, and the single
  // stop comes at 1100.
  EXPECT_EQ(EventsOf(door), (Events{{0, 1000}, {400, 900}, {700, 800}, {1100, 0}}));
}

// The tune run-local.sh puts beside a first run: every line a comment, a
// blank or a tone or wait the door plays, ringing long enough for a sysop
// to answer from another terminal (the time is the fake clock's).
TEST(SampleTune, ParsesAndRingsLongEnoughToAnswer) {
  const auto text = ReadWholeFile(PARLANCE_SAMPLE_TUNE, kMaxTuneBytes);
  ASSERT_TRUE(text);
  for (const std::string& line : SplitDosLines(*text, 255)) {
    // Blanks and comments parse as None, so they have to be left out before the check below.
    if (line.empty() || line[0] == ';') continue;
    const TuneStep step = ParseTuneLine(line);
    EXPECT_NE(step.kind, TuneStep::None) << line;
    if (step.kind == TuneStep::Tone) {
      // A lower tone would parse but stay silent.
      EXPECT_GT(step.hz, 18) << line;
    }
  }
  PagingDoor door;
  auto file = InputFile::Open(PARLANCE_SAMPLE_TUNE);
  ASSERT_TRUE(file);
  // The same byte limit as in the reading above, so that what is played is what was checked.
  DosTextReader tune(std::move(*file), kMaxTuneBytes);
  EXPECT_EQ(PlayPageTune(door.ctx, tune), TuneEnd::Played);
  // No key is typed, so the fake clock holds the length of the whole tune.
  EXPECT_GE(door.clock.now_ms, 10'000);
  EXPECT_LE(door.clock.now_ms, 40'000);
  // A tone gives a start and a stop and a wait gives neither, so more than 20 events take at least
  // 11 tones.
  EXPECT_GT(door.speaker.events.size(), 20u);
}

}  // namespace
}  // namespace parlance
