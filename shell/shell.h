// The operator's shell to the command interpreter in mid-chat.
#pragma once

namespace parlance {

class DoorContext;

// Tells the caller to wait, runs the operator's command interpreter and
// comes back; the calling chat repaints its screen afterwards.
void ShellToDos(DoorContext& ctx);

}  // namespace parlance
