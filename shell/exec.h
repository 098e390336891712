// Running a program from the door: the plain exec, the swap executor's exec
// and RunProgram, which calls the one the start-up chose.
#pragma once
#include <cstdint>
#include <string>

namespace parlance {

class DoorContext;

// The DOS exec error for a failed start's errno: 2 not found, 5 access
// denied, 8 not enough memory.
uint16_t ExecStatusFor(int err);

// Linux: fork, exec and waitpid through the ProcessRunner. Runs the program
// and waits for it: 0 when it ran, otherwise ExecStatusFor its start
// failure (1 when the door has no way to run programs).
uint16_t PlainExec(DoorContext& ctx, const std::string& path, const std::string& command_line);
// Linux: as PlainExec, since a child never shares the door's memory, so
// nothing is swapped out; 1 when SwapInit prepared nothing.
uint16_t SwapExec(DoorContext& ctx, const std::string& path, const std::string& command_line);
// Through the exec operation chosen at start-up; true when the program ran.
bool RunProgram(DoorContext& ctx, const std::string& path, const std::string& command_line);

// The operator's command interpreter: COMSPEC, else SHELL, each only when
// it names an absolute path to an executable file, else /bin/sh.
std::string CommandInterpreter(DoorContext& ctx);

}  // namespace parlance
