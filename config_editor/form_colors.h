// The configuration form's colours: blue behind the form, black in video
// mode 7 (a terminal without colours).
#pragma once
#include "windows/console.h"

namespace parlance {

inline int FormBg(const Console& con) { return con.mono ? 0 : 1; }

}  // namespace parlance
