// SwapInit and SwapShutdown over the process runner.
#include "shell/swap.h"

#include "core/context.h"
#include "shell/shell_state.h"

namespace parlance {

bool SwapInit(DoorContext& ctx, const std::string& name) {
  ProcessRunner* runner = ctx.platform.processes;
  if (!runner || ShellStateOf(ctx).SwapFileAllocated || name.empty()) return false;
  const int64_t image = runner->ImageBytes();
  // A size of zero or less would let the room check below pass with hardly any space free.
  if (image <= 0) return false;
  const std::size_t slash = name.rfind('/');
  // The slash is kept, so "/door.swp" gives "/" and not an empty path; "run/door.swp" gives
  // "run/".
  const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  if (runner->FreeBytes(dir) <= image) return false;
  ShellStateOf(ctx).SwapFileAllocated = runner->CreateSwapFile(name);
  return ShellStateOf(ctx).SwapFileAllocated;
}

void SwapShutdown(DoorContext& ctx) {
  // A repeated call finds the flag cleared and removes nothing; SwapInit can then create a file
  // again.
  if (!ShellStateOf(ctx).SwapFileAllocated || !ctx.platform.processes) return;
  ctx.platform.processes->RemoveSwapFile();
  ShellStateOf(ctx).SwapFileAllocated = false;
}

}  // namespace parlance
