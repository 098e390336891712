// The page tune and the fallback beep.
#include "paging/page_music.h"

#include "comm/caller_line.h"
#include "core/context.h"
#include "prompts/keys.h"
#include "util/keycodes.h"
#include "util/text.h"

namespace parlance {

namespace {

// Leaves the tone sounding when the delay is over, so tones can follow each other without a gap;
// the caller must finish with NoTone.
void Sound(DoorContext& ctx, unsigned hz, unsigned ms) {
  ctx.platform.speaker.Tone(hz);
  ctx.Delay(ms);
}

}  // namespace

std::string WordAt(std::string_view line, int n) {
  std::string result;
  int word = 1;
  // Starting as if inside spaces keeps a leading space from counting as a word break: in " TONE
  // 440 20" word 1 is still TONE.
  bool in_spaces = true;
  for (char c : CollapseSpaces(line)) {
    if (c == ' ') {
      if (!in_spaces) {
        in_spaces = true;
        ++word;
      }
    } else {
      in_spaces = false;
      if (word == n) result += c;
    }
  }
  return result;
}

TuneStep ParseTuneLine(std::string_view line) {
  TuneStep step;
  if (!line.empty() && line[0] == ';') return step;
  const std::string keyword = WordAt(line, 1);
  auto number = [&](int n) { return uint16_t(StrToInt(WordAt(line, n))); };
  if (keyword == "TONE") {
    step.kind = TuneStep::Tone;
    step.hz = number(2);
    // "TONE 440 20" gives 440 Hz for 200 ms. The product is cut to 16 bits, so 7000 becomes 70000
    // - 65536 = 4464 ms.
    step.ms = uint16_t(number(3) * 10);
  } else if (keyword == "WAIT") {
    step.kind = TuneStep::Wait;
    step.ms = uint16_t(number(2) * 10);
  }
  return step;
}

TuneEnd PlayPageTune(DoorContext& ctx, DosTextReader& tune) {
  // A waiting local key ends the tune after the line being played; the page
  // flow reads it.
  while (!tune.AtEnd() && !ctx.platform.keyboard.KeyPressed()) {
    CheckCarrier(ctx);
    if (!ctx.caller.Online) return TuneEnd::CarrierLost;
    if (FossilCharReady(ctx)) {
      // Any other key from the caller is consumed here and the tune goes on.
      uint8_t key = DoorGetKey(ctx);
      if (key == keycode::kCtrlK || key == keycode::kEsc) return TuneEnd::CallerAborted;
    }
    // Comments and unknown lines come back as None and match neither branch below, so they take no
    // playing time.
    TuneStep step = ParseTuneLine(tune.ReadLine(kMaxText));
    if (step.kind == TuneStep::Tone) {
      Sound(ctx, step.hz, step.ms);
      ctx.platform.speaker.NoTone();
    } else if (step.kind == TuneStep::Wait) {
      ctx.Delay(step.ms);
    }
  }
  return TuneEnd::Played;
}

void PageFallbackBeep(DoorContext& ctx) {
  Sound(ctx, 1000, 400);
  Sound(ctx, 900, 300);
  Sound(ctx, 800, 400);
  ctx.platform.speaker.NoTone();
}

}  // namespace parlance
