// The page tune: TONE and WAIT lines played on the operator's speaker, and the
// fixed beep used when there is no tune.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "files/files.h"

namespace parlance {

class DoorContext;

enum class TuneEnd : uint8_t {
  Played,         // to the end, or stopped because a local key is waiting
  CarrierLost,
  CallerAborted,  // Ctrl-K or Esc from the caller
};

// The n-th space-separated word (from 1), or empty when there are fewer.
std::string WordAt(std::string_view line, int n);

// A tune is a small text file: past this much of it, a cycle's tune has
// ended, so a huge file never holds up the page.
inline constexpr std::size_t kMaxTuneBytes = std::size_t(1) << 20;

// What one tune line asks the speaker for.
struct TuneStep {
  enum Kind : uint8_t { None, Tone, Wait } kind = None;
  uint16_t hz = 0;
  uint16_t ms = 0;  // hundredths x 10, wrapping in 16 bits as the tunes expect
};
TuneStep ParseTuneLine(std::string_view line);

// Plays the tune once from where the reader stands; lines keep at most 255
// characters.
TuneEnd PlayPageTune(DoorContext& ctx, DosTextReader& tune);
void PageFallbackBeep(DoorContext& ctx);

}  // namespace parlance
