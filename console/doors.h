// The running doors as parlance-console finds them: every socket in the
// console folder that answers a status query.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "console_protocol/console_protocol.h"

namespace parlance::console {

// The console folder for this user ($XDG_RUNTIME_DIR/parlance or /tmp/parlance-<uid>).
std::string Folder();
// One status line from the door at `path`, or nullopt when none answers
// within `timeout_ms`.
std::optional<StatusLine> QueryDoor(const std::string& path, int timeout_ms);
// The doors answering in the folder, ordered by socket name.
std::vector<StatusLine> RunningDoors();
// The line `list` and `watch` print for a door.
std::string DescribeDoor(const StatusLine& door);

}  // namespace parlance::console
