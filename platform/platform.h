// The set of services a door runs on: the real ones for a run (built beside
// main), fakes in tests.
#pragma once

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/door_status.h"
#include "platform/keyboard.h"
#include "platform/port.h"
#include "platform/process_runner.h"
#include "platform/speaker.h"
#include "platform/waiter.h"

namespace parlance {

struct Platform {
  Clock& clock;
  Keyboard& keyboard;
  Display& display;
  Speaker& speaker;
  Waiter& waiter;
  PortFactory& ports;
  // What the door is doing, for consoles outside its screen; runs that
  // have none keep nothing.
  DoorStatus& status = NoStatus();

  static DoorStatus& NoStatus() {
    static NoDoorStatus none;  // keeps no state: every run may share it
    return none;
  }
  ProcessRunner* processes = nullptr;  // none: no program can be run
};

}  // namespace parlance
