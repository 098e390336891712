// The little a signal handler needs to leave things as it found them: the
// tty modes found at start and the bytes that reset colours and cursor (and
// those that take the terminal again after a stop), and the files of this
// door that must not outlive it (its console socket, its swap file). Kept in
// static storage because a signal handler can reach nothing else.
#pragma once
#include <csignal>
#include <string>
#include <string_view>
#include <termios.h>

namespace parlance {

// Remembered while the terminal is taken over; resume_bytes are what the
// reset undoes that the screen needs again after a stop (keypad transmit,
// the alternate screen). Bytes longer than the room kept for them are cut.
void ArmTerminalRestore(int fd, const termios& saved, std::string_view reset_bytes,
                        std::string_view resume_bytes = {});
void DisarmTerminalRestore();
// Async-signal-safe: puts the saved modes back and writes the reset bytes,
// once, when armed.
void RestoreTerminalNow();

// Async-signal-safe, for a stop signal: when armed, remembers the program's
// modes and hands the terminal back as RestoreTerminalNow does. True when it
// did; then TakeTerminalBackNow, once the process runs again, puts the
// program's modes back, writes the resume bytes and arms again.
bool HandTerminalBackForStop();
void TakeTerminalBackNow();
// How many times the terminal has been taken back after a stop: a change
// means the screen must be drawn whole again.
unsigned TerminalResumeCount();

enum class DoorFile { kConsoleSocket, kSwapFile };
// The file the door has just made, to be removed if a fatal signal comes;
// kept absolute (a shell may change the folder). Forget it before the door
// removes the file itself. A path too long for the room kept is not kept.
void RemoveAtFatalSignal(DoorFile which, const std::string& path);
void ForgetAtFatalSignal(DoorFile which);
// Async-signal-safe: removes every file remembered above.
void RemoveDoorFilesNow();

// Every signal held off while it lives: a file made and remembered in its
// scope is never made without being remembered.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace parlance
