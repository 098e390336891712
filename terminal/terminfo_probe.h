// Whether this machine has a terminfo description of a terminal type, and
// whether a screen can be drawn with it.
#pragma once
#include <string>

namespace parlance {

enum class TerminfoEntry {
  kMissing,    // no description of the type here
  kCannotDraw, // one without cursor addressing (dumb, a printing terminal)
  kUsable,
};

// What curses finds for `type` (for the terminal on fd). Looked up without
// making a screen: a newterm that fails keeps what it allocated, once for
// every type tried.
TerminfoEntry LookUpTerminfo(const std::string& type, int fd);

}  // namespace parlance
