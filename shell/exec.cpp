// The exec operations and the choice of command interpreter.
#include "shell/exec.h"

#include <cerrno>
#include <vector>

#include "core/context.h"
#include "shell/shell_state.h"

namespace parlance {
namespace {

constexpr std::size_t kExecTextCap = 255;
constexpr uint16_t kNothingPrepared = 1;

std::vector<std::string> Arguments(const std::string& path, const std::string& command_line) {
  std::vector<std::string> args{path};
  std::string word;
  for (char c : command_line.substr(0, kExecTextCap)) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) args.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) args.push_back(word);
  return args;
}

}  // namespace

uint16_t ExecStatusFor(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: case ENOTDIR: case ELOOP: case ENAMETOOLONG: return 2;
    case ENOMEM: case E2BIG: case EAGAIN: return 8;
    default: return 5;  // EACCES, EPERM, ENOEXEC, ETXTBSY and the rest
  }
}

uint16_t PlainExec(DoorContext& ctx, const std::string& path, const std::string& command_line) {
  ProcessRunner* runner = ctx.platform.processes;
  if (!runner) return kNothingPrepared;
  // Without the operator's terminal the program's standard I/O would be
  // whatever the door has, the caller's line among them: it never runs.
  Display& display = ctx.platform.display;
  const int terminal_fd = display.Suspend();
  if (terminal_fd < 0) {
    display.Resume();
    return kNothingPrepared;
  }
  const std::string program = path.substr(0, kExecTextCap);
  const ProgramTerminal terminal{terminal_fd, display.LentTerminalType(), display.LentServiceFd(),
                                 [&display] { display.ServeLent(); }};
  const int err = runner->Run(program, Arguments(program, command_line), terminal);
  display.Resume();
  return ExecStatusFor(err);
}

uint16_t SwapExec(DoorContext& ctx, const std::string& path, const std::string& command_line) {
  if (!ShellStateOf(ctx).SwapFileAllocated) return kNothingPrepared;
  return PlainExec(ctx, path, command_line);
}

bool RunProgram(DoorContext& ctx, const std::string& path, const std::string& command_line) {
  // The door's signal handlers stand aside inside the runner itself.
  const uint16_t status = ShellStateOf(ctx).ExecProc == ExecKind::kSwap ? SwapExec(ctx, path, command_line)
                                                               : PlainExec(ctx, path, command_line);
  return status == 0;
}

std::string CommandInterpreter(DoorContext& ctx) {
  ProcessRunner* runner = ctx.platform.processes;
  if (runner) {
    for (const char* name : {"COMSPEC", "SHELL"}) {
      const auto value = runner->Environment(name);
      if (value && !value->empty() && (*value)[0] == '/' && runner->IsExecutable(*value)) return *value;
    }
  }
  return "/bin/sh";
}

}  // namespace parlance
