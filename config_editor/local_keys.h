// The operator's keyboard alone, as the configuration editor reads it.
#pragma once
#include <cstdint>

namespace parlance {

class DoorContext;

struct LocalKey {
  bool extended = false;  // code is a scan code
  uint8_t code = 0;
};

// Blocks in the waiter until a local key arrives. Once termination is
// requested every read is Esc, so each form and field leaves as by Esc.
LocalKey ReadLocalKey(DoorContext& ctx);

}  // namespace parlance
