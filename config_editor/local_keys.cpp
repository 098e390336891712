// Reading the local keyboard: 0 and a scan code make one extended key.
#include "config_editor/local_keys.h"

#include "util/keycodes.h"

namespace parlance {

namespace {

// False when termination came first.
bool NextByte(const LocalDesk& desk, uint8_t& byte) {
  for (;;) {
    if (desk.waiter.TerminationRequested()) return false;
    if (desk.keyboard.KeyPressed()) {
      byte = desk.keyboard.ReadKey();
      return true;
    }
    desk.await_key();
  }
}

}  // namespace

LocalKey ReadLocalKey(const LocalDesk& desk) {
  constexpr LocalKey kEsc{false, keycode::kEsc};
  uint8_t byte = 0;
  if (!NextByte(desk, byte)) return kEsc;
  if (byte != keycode::kExtended) return {false, byte};
  if (!NextByte(desk, byte)) return kEsc;
  return {true, byte};
}

}  // namespace parlance
