// Whether this machine has a terminfo description of a terminal type.
#pragma once
#include <string>

namespace parlance {

// True when curses can load the description of `type` (for the terminal on
// fd). Looked up without making a screen: a newterm that fails keeps what it
// allocated, once for every type tried.
bool HasTerminfoEntry(const std::string& type, int fd);

}  // namespace parlance
