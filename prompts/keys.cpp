// One key stream from the operator's keyboard and the caller's line, and the
// Enter and More prompts shown to both sides.
#include "prompts/keys.h"

#include <string>

#include "comm/caller_keys.h"
#include "comm/caller_line.h"
#include "comm/door_output.h"
#include "core/context.h"
#include "util/keycodes.h"

namespace parlance {

namespace {

// CR, a run of spaces and CR: wipes a prompt line and leaves the cursor at
// its start.
void EraseLine(DoorContext& ctx, uint8_t width) {
  DoorWrite(ctx, "\r" + RepeatFor(ctx, width, ' ') + "\r");
}

}  // namespace

uint8_t DoorGetKey(DoorContext& ctx) {
  Keyboard& keyboard = ctx.platform.keyboard;
  // Looked at on every call: a caller who keeps typing must not keep the
  // door from ending.
  CheckTermination(ctx);
  // Bytes already read are taken at once; for anything else the wait's one
  // poll asks both sides, and only the side that woke it is read.
  Woken woken{keyboard.Buffered(), FossilBuffered(ctx)};
  // Whatever answered the last key (its echo) goes out before the next is
  // taken: at the wait, or here while keys keep coming and the door never
  // waits; a line that takes nothing gets the rest as it makes room, while
  // the wait serves both sides.
  if (woken.keys || woken.line) ctx.port().SendPending();
  bool local = false;
  while (!(local = woken.keys && keyboard.KeyPressed()) && !(woken.line && FossilCharReady(ctx))) {
    // Before the echo's write, the carrier as the last wait saw it stands.
    CheckCarrier(ctx);
    if (!ctx.caller.Online) return 0;
    ctx.WaitForInput();
    woken = ctx.platform.waiter.LastWoken();
  }
  if (!ctx.caller.Online) return 0;
  if (local) return keyboard.ReadKey();
  const uint8_t c = TakeCallerKey(ctx);
  return ctx.caller.LocalMode ? 0 : c;
}

void PressEnterPrompt(DoorContext& ctx) {
  if (ctx.caller.AnsiMode) DoorSetColor(ctx, 0, 7);
  DoorWrite(ctx, " Press <Enter> To Continue ");
  while (DoorGetKey(ctx) != keycode::kEnter && ctx.caller.Online) {
  }
  if (!ctx.caller.Online) return;
  if (ctx.caller.AnsiMode) DoorSetColor(ctx, ctx.cfg.DefaultFg, ctx.cfg.DefaultBg);
  EraseLine(ctx, 27);
}

MoreResult MorePrompt(DoorContext& ctx, bool allow_no) {
  MoreResult result = MoreYes;
  DoorWrite(ctx, std::string("More [Y/") + (allow_no ? "n/" : "") + "c] ? ");
  uint8_t key;
  do {
    key = DoorGetKey(ctx);
    switch (key) {
      case 'Y': case 'y': case keycode::kEnter:
        result = MoreYes;
        DoorWrite(ctx, "Yes");
        break;
      case 'N': case 'n':
        if (allow_no) {
          result = MoreNo;
          DoorWrite(ctx, "No");
        } else {
          key = 0;
        }
        break;
      case 'C': case 'c':
        result = MoreContinuous;
        DoorWrite(ctx, "Continuous");
        break;
      default:
        key = 0;
    }
    if (!ctx.caller.Online) key = 1;
  } while (key == 0);
  // 25 covers the longest prompt and the longest answer.
  EraseLine(ctx, 25);
  return result;
}

}  // namespace parlance
