// What the shell layer keeps for the run, in the door context: how programs
// are run and whether the swap file is held.
#pragma once
#include <cstdint>

#include "core/context.h"

namespace parlance {

// The exec operation the start-up chose for the whole run.
enum class ExecKind : uint8_t { kPlain, kSwap };

struct ShellState {
  ExecKind ExecProc = ExecKind::kPlain;
  bool SwapFileAllocated = false;  // PARLSWAP.$$$ held for the run
};

inline ShellState& ShellStateOf(DoorContext& ctx) { return ctx.layers.Get<ShellState>(); }

}  // namespace parlance
