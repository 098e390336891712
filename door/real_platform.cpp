// The real platform for a run: the Linux clock, the operator's terminal and
// the console hub that serves it to attached viewers, the poll() waiter, the
// caller's line chosen from the environment and the speaker.
#include "door/real_platform.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "posix/poll_waiter.h"
#include "platform/port_factory.h"
#include "line/port_setting.h"
#include "posix/posix_clock.h"
#include "posix/posix_process_runner.h"
#include "sound/sound.h"
#include "terminal/terminal.h"

namespace parlance {

std::unique_ptr<RealPlatform> MakeRealPlatform(std::vector<int> inherited) {
  auto p = std::make_unique<RealPlatform>();
  // First, so that ncurses finds our signal handlers in place and adds none.
  p->waiter = std::make_unique<PollWaiter>();
  auto clock = std::make_unique<PosixClock>();
  PosixClock& posix_clock = *clock;
  p->clock = std::move(clock);
  p->processes = std::make_unique<PosixProcessRunner>();
  p->terminal = std::make_unique<Terminal>();
  Terminal& term = *p->terminal;
  // Every view of the console (this terminal, attached viewers) goes
  // through the hub.
  p->console = std::make_unique<ConsoleHub>(term, term, *p->clock, ConsoleSetup::FromEnvironment());
  ConsoleHub& hub = *p->console;
  posix_clock.ServeWhileAsleep(hub.SocketsFd(), [&hub] { return hub.ServeSockets(); });
  // Where the operator's console is must be settled before its first line.
  std::vector<std::string_view> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  if (CallerOnStdio(environment)) term.AvoidStdio();
  p->ports = MakeEnvPortFactory([&term] { term.AvoidStdio(); }, std::move(inherited),
                                LineWaitService{hub.SocketsFd(), [&hub] { hub.ServeSockets(); }});
  const char* sound = std::getenv("PARLANCE_SOUND");
  p->speaker = MakeSpeaker(sound ? sound : "", *p->clock, *p->console);
  return p;
}

}  // namespace parlance
