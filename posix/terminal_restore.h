// The little a fatal-signal handler needs to hand the operator's terminal back:
// the tty modes found at start and the bytes that reset colours and cursor.
// Kept in static storage because a signal handler can reach nothing else.
#pragma once
#include <string_view>
#include <termios.h>

namespace parlance {

// Remembered while the terminal is taken over; reset_bytes longer than the
// room kept for them are cut.
void ArmTerminalRestore(int fd, const termios& saved, std::string_view reset_bytes);
void DisarmTerminalRestore();
// Async-signal-safe: puts the saved modes back and writes the reset bytes,
// once, when armed.
void RestoreTerminalNow();

}  // namespace parlance
