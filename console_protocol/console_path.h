// Where a door's console socket lives, and the checks its folder must pass
// before a socket goes into it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

namespace parlance {

// $XDG_RUNTIME_DIR/parlance, or without that variable the fallback
// <tmp>/parlance-<uid>, where <tmp> is PARLANCE_TMPDIR's folder (given as
// `tmp`), /tmp when that is unset.
std::string ConsoleDirectory(const char* xdg_runtime_dir, uid_t uid, const char* tmp = nullptr);
// Where a client looks for doors: the folder above and, when it is the XDG
// one, also the fallback, where a door started by a BBS that passes it a
// bare environment put its socket.
std::vector<std::string> ConsoleDirectories(const char* xdg_runtime_dir, uid_t uid, const char* tmp = nullptr);
// "node<N>.sock" in that folder.
std::string DefaultConsolePath(const std::string& dir, uint16_t node);

// Creates the folder (mode 0700) when it is missing. It must then be a real
// folder (no symlink), owned by `uid`, with no access for group or others.
// Returns the reason it cannot be used, or nullopt when it can.
std::optional<std::string> PrepareConsoleDirectory(const std::string& dir, uid_t uid);
// The same checks on a folder that exists, creating nothing: a client reads
// no socket from a folder another user could have put there.
std::optional<std::string> CheckConsoleDirectory(const std::string& dir, uid_t uid);
// For a folder a client is about to read: the reason it must not, when it is
// one of ConsoleDirectories and exists but fails the checks; nullopt when
// it may be read (or is missing, or is another folder).
// (A file there is left to reading it to report.)
std::optional<std::string> ConsoleFolderProblem(const std::string& dir, const char* xdg_runtime_dir, uid_t uid,
                                                const char* tmp = nullptr);

// Whether a door answers on the socket at `path` (connect succeeds).
bool ConsoleAnswers(const std::string& path);

// Connects to the socket; -1 (errno set) when it cannot. A non-blocking
// descriptor never waits: a door whose queue of connections is full fails
// at once (EAGAIN) instead.
int ConnectConsole(const std::string& path, bool nonblocking = false);

}  // namespace parlance
