// Where a door's console socket lives, and the checks its folder must pass
// before a socket goes into it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace parlance {

// $XDG_RUNTIME_DIR/parlance, or /tmp/parlance-<uid> without that variable.
std::string ConsoleDirectory(const char* xdg_runtime_dir, uid_t uid);
// "node<N>.sock" in that folder.
std::string DefaultConsolePath(const std::string& dir, uint16_t node);

// Creates the folder (mode 0700) when it is missing. It must then be a real
// folder (no symlink), owned by `uid`, with no access for group or others.
// Returns the reason it cannot be used, or nullopt when it can.
std::optional<std::string> PrepareConsoleDirectory(const std::string& dir, uid_t uid);

// Whether a door answers on the socket at `path` (connect succeeds).
bool ConsoleAnswers(const std::string& path);

// Connects to the socket; -1 (errno set) when it cannot. A non-blocking
// descriptor never waits: a door whose queue of connections is full fails
// at once (EAGAIN) instead.
int ConnectConsole(const std::string& path, bool nonblocking = false);

}  // namespace parlance
