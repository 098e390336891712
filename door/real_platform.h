// The composition root: the real platform services for a run, chosen from
// the terminal and the environment (PARLANCE_COM<n>, PARLANCE_SOUND, NO_COLOR).
#pragma once
#include <memory>

#include "platform/platform.h"

namespace parlance {

struct RealPlatform {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<Display> display;
  std::unique_ptr<Speaker> speaker;
  std::unique_ptr<Waiter> waiter;
  std::unique_ptr<PortFactory> ports;
  std::unique_ptr<ProcessRunner> processes;
  Platform Get() {
    Platform p{*clock, *keyboard, *display, *speaker, *waiter, *ports};
    p.processes = processes.get();
    return p;
  }
};

std::unique_ptr<RealPlatform> MakeRealPlatform();

}  // namespace parlance
