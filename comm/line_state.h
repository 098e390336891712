// What comm keeps about the caller's line for the run, in the door context.
#pragma once
#include <cstdint>
#include <string>

#include "core/context.h"

namespace parlance {

struct LineState {
  // Caller bytes read while telling a key sequence from a lone Esc, or a
  // UTF-8 character from CP437 bytes, and found to be the next keys
  // (caller_keys.cpp); FossilCharReady and FossilReceive hand them out, in
  // order, before the port's own. At most a sequence's length less one.
  std::string read_ahead;
  // When door output last showed the screen, so long output is shown at a
  // steady pace instead of once per text (door_output.cpp).
  int64_t output_presented_ms = 0;
  // PARLANCE_CHARSET as the environment gave it: what the caller's terminal
  // speaks (caller_charset.cpp).
  std::string charset_setting;
  // The caller's terminal is xterm-class: it speaks UTF-8 (no DOS terminal
  // does), so it wraps at the right edge only when the next character
  // comes (door_output.cpp makes up for that), and its line hands out what
  // it types as CP437 already (caller_keys.cpp joins no UTF-8 from it).
  bool xterm_caller = false;
};

inline LineState& LineStateOf(DoorContext& ctx) { return ctx.layers.Get<LineState>(); }

}  // namespace parlance
