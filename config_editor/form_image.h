// The configuration form's fixed screen: frame, title, labels and help line,
// every cell bright white on blue.
#pragma once
#include "windows/console.h"

namespace parlance {

const ScreenBuffer& ConfigScreenImage();

}  // namespace parlance
