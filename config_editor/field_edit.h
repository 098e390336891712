// The field editor's settings and results, shared by every field for the
// whole run (the editor itself is field_editor.*), kept in the door context
// as this layer's own record.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/context.h"

namespace parlance {

constexpr int kExitCodes = 30;

struct FieldEditOptions {
  // Indexed by exit code; a key whose code is not enabled does nothing.
  std::array<bool, kExitCodes> ExitKeyEnabled = [] {
    std::array<bool, kExitCodes> on{};
    on[0] = on[1] = on[9] = true;
    return on;
  }();
  uint8_t PadChar = 176;        // light shade, in the empty part while editing
  bool InsertMode = false;      // toggled by Ins, kept between fields
  bool FieldEscRestores = true; // Esc gives back the text as passed in
  uint8_t FieldFg = 15;
  uint8_t FieldBg = 5;
};

struct FieldEditState {
  FieldEditOptions options;
  std::string CutBuffer;     // at most 255 characters, shared by all fields
  uint8_t EditExitCode = 0;  // the code of the key that ended the last edit
};

inline FieldEditState& FieldEditOf(DoorContext& ctx) { return ctx.layers.Get<FieldEditState>(); }

}  // namespace parlance
