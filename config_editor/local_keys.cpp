// Reading the local keyboard: 0 and a scan code make one extended key.
#include "config_editor/local_keys.h"

#include "core/context.h"
#include "util/keycodes.h"

namespace parlance {

namespace {

// False when termination came first.
bool NextByte(DoorContext& ctx, uint8_t& byte) {
  Keyboard& keyboard = ctx.platform.keyboard;
  for (;;) {
    if (ctx.platform.waiter.TerminationRequested()) return false;
    if (keyboard.KeyPressed()) {
      byte = keyboard.ReadKey();
      return true;
    }
    ctx.WaitForInput(WaitFor::kKeyboard);
  }
}

}  // namespace

LocalKey ReadLocalKey(DoorContext& ctx) {
  constexpr LocalKey kEsc{false, keycode::kEsc};
  uint8_t byte = 0;
  if (!NextByte(ctx, byte)) return kEsc;
  if (byte != keycode::kExtended) return {false, byte};
  if (!NextByte(ctx, byte)) return kEsc;
  return {true, byte};
}

}  // namespace parlance
