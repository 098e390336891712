// One key stream from both sides, and the Enter and More prompts.
#pragma once
#include <cstdint>

namespace parlance {

class DoorContext;

// The next key, local keyboard first; 0 when the carrier is gone (and for a
// caller byte in local mode). Blocks in poll() between looks.
uint8_t DoorGetKey(DoorContext& ctx);
void PressEnterPrompt(DoorContext& ctx);

enum MoreResult : uint8_t { MoreNo = 0, MoreYes = 1, MoreContinuous = 2 };
MoreResult MorePrompt(DoorContext& ctx, bool allow_no);

}  // namespace parlance
