// Compiled with core's include path, as a core source would be: the
// composition root's header must not be found from down here.
#include "door/real_platform.h"

int LayerProbe() { return static_cast<int>(sizeof(parlance::RealPlatform)); }
