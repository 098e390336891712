// The real platform for a run: the Linux clock, the operator's terminal, the
// poll() waiter, the caller's line chosen from the environment and the speaker.
#include "door/real_platform.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/poll_waiter.h"
#include "platform/port_factory.h"
#include "platform/port_setting.h"
#include "platform/posix_clock.h"
#include "platform/posix_process_runner.h"
#include "platform/sound.h"
#include "platform/terminal.h"

namespace parlance {
namespace {

// The terminal is both the display and the keyboard; the display owns it.
class KeyboardOf final : public Keyboard {
 public:
  explicit KeyboardOf(Keyboard& keys) : keys_(keys) {}
  bool KeyPressed() override { return keys_.KeyPressed(); }
  uint8_t ReadKey() override { return keys_.ReadKey(); }
  int Fd() const override { return keys_.Fd(); }

 private:
  Keyboard& keys_;
};

}  // namespace

std::unique_ptr<RealPlatform> MakeRealPlatform() {
  auto p = std::make_unique<RealPlatform>();
  // First, so that ncurses finds our signal handlers in place and adds none.
  p->waiter = std::make_unique<PollWaiter>();
  p->clock = std::make_unique<PosixClock>();
  p->processes = std::make_unique<PosixProcessRunner>();
  auto terminal = std::make_unique<Terminal>();
  Terminal& term = *terminal;
  p->keyboard = std::make_unique<KeyboardOf>(term);
  p->display = std::move(terminal);
  // Where the operator's console is must be settled before its first line.
  std::vector<std::string_view> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  if (CallerOnStdio(environment)) term.AvoidStdio();
  p->ports = MakeEnvPortFactory([&term] { term.AvoidStdio(); });
  const char* sound = std::getenv("PARLANCE_SOUND");
  p->speaker = MakeSpeaker(sound ? sound : "", *p->clock, *p->display);
  return p;
}

}  // namespace parlance
