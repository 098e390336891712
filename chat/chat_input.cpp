// The chats' one wait and their readers of both sides.
#include "chat/chat_input.h"

#include <algorithm>

#include "comm/fossil.h"
#include "core/context.h"

namespace parlance {

void ChatWait(DoorContext& ctx, int max_ms) {
  ctx.Present();
  int timeout = max_ms;
  if (ctx.port().NeedsCarrierPolling())
    timeout = timeout < 0 ? kCarrierPollMs : std::min(timeout, kCarrierPollMs);
  ctx.platform.waiter.Wait(ctx.platform.keyboard, ctx.port(), timeout);
}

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
  return FossilReceive(ctx);
}

std::string ClockHhMm(DoorContext& ctx) {
  return TimeString(ctx.platform.clock.Now()).substr(0, 5);
}

}  // namespace parlance
