// The composition root: the real platform services for a run, chosen from
// the terminal and the environment (PARLANCE_COM<n>, PARLANCE_SOUND, NO_COLOR,
// PARLANCE_CONSOLE, PARLANCE_PAGE_COMMAND).
#pragma once
#include <memory>
#include <vector>

#include "console_hub/console_hub.h"
#include "platform/platform.h"
#include "terminal/terminal.h"

namespace parlance {

struct RealPlatform {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Speaker> speaker;
  std::unique_ptr<Waiter> waiter;
  std::unique_ptr<PortFactory> ports;
  std::unique_ptr<Terminal> terminal;  // the door's own terminal, behind the console hub
  std::unique_ptr<ConsoleHub> console;
  std::unique_ptr<ProcessRunner> processes;
  Platform Get() {
    Platform p{*clock, *console, *console, *speaker, *waiter, *ports, *console};
    p.processes = processes.get();
    return p;
  }
};

// `inherited`: the descriptors open when the process started.
std::unique_ptr<RealPlatform> MakeRealPlatform(std::vector<int> inherited);

}  // namespace parlance
