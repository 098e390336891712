// The chats' one wait and their readers of both sides.
#include "chat/chat_input.h"

#include <algorithm>

#include "comm/caller_keys.h"
#include "comm/caller_line.h"
#include "core/context.h"

namespace parlance {

Woken ChatWait(DoorContext& ctx, int max_ms) {
  ctx.WaitForInput(WaitFor::kBoth, max_ms);
  return ctx.platform.waiter.LastWoken();
}

Woken Leftover(DoorContext& ctx) {
  const bool held = ctx.platform.keyboard.Buffered() || (!ctx.caller.LocalMode && FossilBuffered(ctx));
  // Both sides, so that one that keeps its bytes coming (a viewer's flood
  // of keys) never keeps the other from being read.
  return held ? Woken{true, true} : Woken{false, false};
}

void EndTurn(DoorContext& ctx) { ctx.port().SendPending(); }

int MsToNextMinute(const LocalTime& now) {
  // The clock gives whole seconds: waking a little after the change is
  // fine, waking before it would only wait again.
  return (60 - std::clamp(now.second, 0, 59)) * 1000;
}

std::optional<uint8_t> LocalKey(DoorContext& ctx) {
  Keyboard& kb = ctx.platform.keyboard;
  if (!kb.KeyPressed()) return std::nullopt;
  return kb.ReadKey();
}

uint8_t LocalScanCode(DoorContext& ctx) {
  Keyboard& kb = ctx.platform.keyboard;
  return kb.KeyPressed() ? kb.ReadKey() : 0;
}

std::optional<uint8_t> CallerKey(DoorContext& ctx) {
  if (ctx.caller.LocalMode || !FossilCharReady(ctx)) return std::nullopt;
  // A terminal's key sequence (an arrow, a function key) reads as 0: no
  // key, so the byte after it, when there is one, is this turn's.
  uint8_t c = TakeCallerKey(ctx);
  while (c == 0 && FossilCharReady(ctx)) c = TakeCallerKey(ctx);
  if (c == 0) return std::nullopt;
  return c;
}

std::string ClockHhMm(DoorContext& ctx) {
  return TimeString(ctx.platform.clock.Now()).substr(0, 5);
}

}  // namespace parlance
