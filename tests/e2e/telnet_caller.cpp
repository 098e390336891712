// The telnet caller's fixture: the door on its own loopback port, the
// client connected, the reason prompt reached.
#include "tests/e2e/telnet_caller.h"

#include <string>
#include <vector>

namespace e2e {

void TelnetCaller::StartDoor() {
  WriteConfigWithinHours(dir);
  door = std::make_unique<Door>(pump, dir, std::vector<std::string>{"/P1", "/NJohn", "Smith!", "/A1"},
                                std::vector<EnvChange>{{"PARLANCE_COM1", "listen:127.0.0.1:" + std::to_string(port)}});
}

::testing::AssertionResult TelnetCaller::Connect() {
  if (client.Connect(port, kTimeout, [&] { return door->finished(); })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no connection\n" << door->Dump();
}

::testing::AssertionResult TelnetCaller::ReachReasonPrompt() {
  return e2e::ReachReasonPrompt(pump, client.screen(), *door);
}

}  // namespace e2e
