// The running doors as parlance-console finds them: every socket that
// answers a status query, in the console folder and in the folder of the
// socket PARLANCE_CONSOLE names, or at the sockets the user names.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "console_protocol/console_protocol.h"

namespace parlance::console {

struct Found {
  std::vector<StatusLine> doors;      // ordered by socket path
  std::vector<std::string> problems;  // a folder that could not be read, a named socket that did not answer
};

// The folders looked in: $XDG_RUNTIME_DIR/parlance and the fallback
// /tmp/parlance-<uid> (under PARLANCE_TMPDIR when set; alone without
// XDG_RUNTIME_DIR) and, when PARLANCE_CONSOLE names
// a socket, its folder. The first two are read only when they pass the
// checks a door makes before it puts its socket there.
std::vector<std::string> Folders();
// The doors at `sockets`, or, when it is empty, wherever doors are looked for
// (the folders, and PARLANCE_CONSOLE's socket itself).
Found FindDoors(const std::vector<std::string>& sockets = {});
// The line `list` and `watch` print for a door.
std::string DescribeDoor(const StatusLine& door);

}  // namespace parlance::console
