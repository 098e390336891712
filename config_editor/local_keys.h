// The operator's keyboard alone, as the configuration editor reads it.
#pragma once
#include <cstdint>

#include "config_editor/local_desk.h"

namespace parlance {

struct LocalKey {
  bool extended = false;  // code is a scan code
  uint8_t code = 0;
};

// Blocks until a local key arrives. Once termination is
// requested every read is Esc, so each form and field leaves as by Esc.
LocalKey ReadLocalKey(const LocalDesk& desk);

}  // namespace parlance
