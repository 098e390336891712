// The descriptors the process was started with. Read first thing in main,
// before the door opens any of its own, so a drop file naming one of the
// door's own descriptors (its swap file, the signal pipe) is told apart
// from one the BBS really handed over.
#pragma once
#include <vector>

namespace parlance {

// Open descriptors, ascending.
std::vector<int> OpenDescriptors();

}  // namespace parlance
