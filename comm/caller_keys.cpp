// Telling a caller's terminal key sequence, or an Alt key, from a lone Esc,
// and a UTF-8 character from CP437 bytes, by what arrives behind the first
// byte, at once or within a short gap.
#include "comm/caller_keys.h"

#include <string>
#include <string_view>

#include "comm/caller_line.h"
#include "comm/line_state.h"
#include "core/context.h"
#include "util/keycodes.h"
#include "util/utf8_caller.h"

namespace parlance {
namespace {

constexpr uint8_t kNoKey = 0;

bool IsParameter(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool IsLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The next byte of a sequence is waited for this long: a slow or busy link
// may split one key over two reads.
constexpr int64_t kSequenceGapMs = 100;

// True when a caller byte is waiting now or arrives within the gap.
bool MoreSoon(DoorContext& ctx) {
  if (FossilCharReady(ctx)) return true;
  Clock& clock = ctx.platform.clock;
  const int64_t deadline = clock.MonotonicMs() + kSequenceGapMs;
  for (;;) {
    const int64_t left = deadline - clock.MonotonicMs();
    if (left <= 0 || ctx.platform.waiter.TerminationRequested() || !FossilCarrier(ctx)) return false;
    ctx.WaitForInput(WaitFor::kPort, int(left));
    if (FossilCharReady(ctx)) return true;
  }
}

// Bytes read while looking that turned out to be no part of the sequence:
// they are the caller's next keys, ahead of any given back before.
void GiveBack(DoorContext& ctx, std::string_view bytes) { LineStateOf(ctx).read_ahead.insert(0, bytes); }
void GiveBack(DoorContext& ctx, uint8_t b) { GiveBack(ctx, std::string_view(reinterpret_cast<const char*>(&b), 1)); }

// A printable character after an Esc makes the two one Alt key: a terminal
// that sends Meta as an Esc prefix (xterm's metaSendsEscape, PuTTY) sends
// Alt-h as Esc 'h'. CP437's glyphs above 127 are printable too.
bool IsPrintable(uint8_t b) { return b >= 0x20 && b != 0x7F; }

// The next character from the line. A UTF-8 terminal behind a BBS that
// converts only the door's output types UTF-8 into a CP437 line: bytes that
// come within the gap of each other and spell one character CP437 has are
// that character. Anything else, a sequence cut short by a gap or broken by
// a byte outside it included, is the CP437 bytes it is. A UTF-8 line has
// decoded its bytes already.
uint8_t TakeCharacter(DoorContext& ctx) {
  const uint8_t first = FossilReceive(ctx);
  const unsigned length = Utf8SequenceLength(first);
  if (length == 0 || LineStateOf(ctx).xterm_caller) return first;
  std::string sequence(1, char(first));
  while (sequence.size() < length && MoreSoon(ctx)) {
    const uint8_t b = FossilReceive(ctx);
    sequence += char(b);
    if (!IsUtf8Continuation(b)) break;
  }
  if (const auto c = Cp437OfUtf8(sequence)) return *c;
  GiveBack(ctx, std::string_view(sequence).substr(1));
  return first;
}

// The letter that ends ESC 'O' (and the Linux console's ESC '[' '['); a
// byte that is none is the next key.
void TakeLetter(DoorContext& ctx) {
  if (!MoreSoon(ctx)) return;
  const uint8_t b = FossilReceive(ctx);
  if (!IsLetter(b)) GiveBack(ctx, b);
}

// The rest of a sequence after ESC '['. Whatever the burst holds, the bytes
// taken are no key: a sequence cut short by the end of the burst, or broken
// by a byte outside its grammar, is a terminal's key all the same, and
// handing its Esc on would cancel a prompt and type the rest as text.
void TakeControlSequence(DoorContext& ctx) {
  bool intermediates = false;
  for (unsigned taken = 2; taken < kLongestKeySequence && MoreSoon(ctx); ++taken) {
    const uint8_t b = FossilReceive(ctx);
    if (taken == 2 && b == '[') {
      TakeLetter(ctx);  // F1-F5 on the Linux console: ESC [ [ A to E
      return;
    }
    if (IsFinal(b)) return;
    if (IsIntermediate(b)) {
      intermediates = true;
    } else if (!IsParameter(b) || intermediates) {
      GiveBack(ctx, b);
      return;
    }
  }
}

}  // namespace

uint8_t TakeCallerKey(DoorContext& ctx) {
  const uint8_t first = TakeCharacter(ctx);
  if (first != keycode::kEsc || !MoreSoon(ctx)) return first;
  const uint8_t second = TakeCharacter(ctx);
  if (second == '[') {
    TakeControlSequence(ctx);
    return kNoKey;
  }
  if (second == 'O') {
    TakeLetter(ctx);
    return kNoKey;
  }
  if (IsPrintable(second)) return kNoKey;
  GiveBack(ctx, second);
  return keycode::kEsc;
}

}  // namespace parlance
