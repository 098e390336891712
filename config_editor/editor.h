// The full-screen configuration editor (/C).
#pragma once

namespace parlance {

class DoorContext;

void RunConfigEditor(DoorContext& ctx);

}  // namespace parlance
