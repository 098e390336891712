// The system usage log: one time-stamped CR LF line per event; and the way the
// door's text logs (this one and CHAT.LOG) are opened.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace parlance {

class DoorContext;

// Appends one entry; creates the file with its header when it cannot be
// appended to. Failures lose the entry and nothing else.
void WriteSystemLog(DoorContext& ctx, std::string_view text);

// Opens a log for appending at its end, unbuffered, so each write is one
// append. Only a missing file is created (created is then set); an existing
// one that cannot be appended to gives null rather than being replaced.
std::FILE* OpenLogForAppend(const std::string& path, bool& created);

}  // namespace parlance
