// Stand-in for the operator's shell until it is built: it comes back at
// once, so the chats' repaint after a shell can already be exercised.
#include "shell/shell.h"

namespace parlance {

void ShellToDos(DoorContext&) {}

}  // namespace parlance
