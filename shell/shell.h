// The operator's shell to the command interpreter in mid-chat.
#pragma once

namespace parlance {

class DoorContext;

// Linux: the operator's shell (COMSPEC, SHELL or /bin/sh) on the operator's
// terminal, or the viewer's that asked. Tells the caller to wait, runs it
// and comes back; the calling chat repaints its screen afterwards.
void ShellToDos(DoorContext& ctx);

}  // namespace parlance
