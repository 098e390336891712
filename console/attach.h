// `parlance-console attach` and `view`: the door's screen in this terminal
// until Ctrl-\ d detaches or the door ends; attached, this terminal's keys
// go to the door, viewing, every other key is swallowed here.
#pragma once
#include <string>

namespace parlance::console {

// The key that, followed by `d`, detaches (Ctrl-\); twice sends it once.
inline constexpr char kDetachPrefix = '\x1c';

// kView sends the door a view hello and no keys.
enum class Mode { kAttach, kView };

// Returns the exit status: 0 once detached or the door ended, 1 when it
// could not attach (the reason printed).
int Attach(const std::string& socket_path, Mode mode = Mode::kAttach);

}  // namespace parlance::console
