// Fuzzes the page tune reader and player over arbitrary file bytes: lines are
// split and cut as they should be, words are what the line holds, and the
// player sounds and waits exactly what the parsed lines ask for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "paging/page_music.h"
#include "tests/fuzz/fuzz_door.h"
#include "util/text.h"

#define FUZZ_TARGET_NAME "fuzz_tune"
#include "tests/fuzz/fuzz_check.h"

using namespace parlance;

namespace {

// The words of a line, joined by single spaces, give the collapsed line.
void CheckWords(const std::string& line) {
  const std::string collapsed = CollapseSpaces(line);
  std::string joined;
  for (int n = 1;; ++n) {
    std::string w = WordAt(line, n);
    if (w.empty()) break;
    Check(w.find(' ') == std::string::npos, "a word holds a space");
    if (!joined.empty()) joined += ' ';
    joined += w;
    Check(joined.size() <= collapsed.size(), "words longer than the line");
  }
  Check(joined == collapsed, "words do not make up the line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  int64_t expect_ms = 0;
  int expect_tones = 0;
  {
    DosTextReader in(file);
    while (!in.AtEnd()) {
      std::string line = in.ReadLine(kMaxText);
      Check(line.size() <= kMaxText, "line longer than 255");
      Check(line.find_first_of("\r\n\x1a") == std::string::npos, "line end inside a line");
      CheckWords(line);
      TuneStep step = ParseTuneLine(line);
      if (step.kind != TuneStep::None) expect_ms += step.ms;
      if (step.kind == TuneStep::Tone && step.hz > 18) ++expect_tones;
    }
  }
  fuzzdoor::Door door;
  door.waiter.clock = &door.clock;
  DosTextReader in(file);
  Check(PlayPageTune(door.ctx, in) == TuneEnd::Played, "tune ended early with no keys");
  Check(door.clock.now_ms == expect_ms, "waited other than the lines ask");
  Check(door.speaker.tones == expect_tones, "sounded other tones than the lines ask");
  return 0;
}
