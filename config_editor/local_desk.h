// What the configuration form and the field editor work with, and nothing
// else of the door: the screen model and its windows, the field editor's
// state and the operator's keyboard.
#pragma once
#include <functional>

#include "config_editor/field_edit.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/waiter.h"
#include "windows/console.h"
#include "windows/window_stack.h"

namespace parlance {

class DoorContext;

struct LocalDesk {
  Console& console;
  WindowStack& windows;
  FieldEditState& field;
  Display& display;
  Keyboard& keyboard;
  Waiter& waiter;  // asked whether the run is ending
  // Shows the screen and blocks until a local key may be there (or the run
  // is ending).
  std::function<void()> await_key;

  void Present() const { display.Present(console); }
};

// The desk of a door's run: its screen, keyboard and field state, waiting
// the way every wait of the run does.
LocalDesk DeskOf(DoorContext& ctx);

}  // namespace parlance
