// What comm keeps about the caller's line for the run, in the door context.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/context.h"

namespace parlance {

struct LineState {
  // A caller byte read while telling a key sequence from a lone Esc, and
  // found to be the next key (caller_keys.cpp); FossilCharReady and
  // FossilReceive hand it out before the port's own.
  std::optional<uint8_t> read_ahead;
  // When door output last showed the screen, so long output is shown at a
  // steady pace instead of once per text (door_output.cpp).
  int64_t output_presented_ms = 0;
  // PARLANCE_CHARSET as the environment gave it: what the caller's terminal
  // speaks (caller_charset.cpp).
  std::string charset_setting;
  // The caller's terminal is xterm-class: it speaks UTF-8 (no DOS terminal
  // does), so it wraps at the right edge only when the next character
  // comes (door_output.cpp makes up for that).
  bool xterm_caller = false;
};

inline LineState& LineStateOf(DoorContext& ctx) { return ctx.layers.Get<LineState>(); }

}  // namespace parlance
