// `parlance-console attach`: the door's screen in this terminal, this
// terminal's keys to the door, until Ctrl-\ d detaches or the door ends.
#pragma once
#include <string>

namespace parlance::console {

// The key that, followed by `d`, detaches (Ctrl-\); twice sends it once.
inline constexpr char kDetachPrefix = '\x1c';

// Returns the exit status: 0 once detached or the door ended, 1 when it
// could not attach (the reason printed).
int Attach(const std::string& socket_path);

}  // namespace parlance::console
