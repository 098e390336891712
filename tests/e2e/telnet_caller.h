// The door waiting for one ANSI telnet caller, John Smith, on a loopback
// port of its own (listen:127.0.0.1:PORT), within paging hours: the fixture
// of every test that drives the door through a telnet client.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "tests/e2e/harness.h"

namespace e2e {

class TelnetCaller : public ::testing::Test {
 protected:
  // Starts the door; what else the run reads is written in `dir` before.
  void StartDoor();
  // Connects the client to the door: fails when the door ends first.
  ::testing::AssertionResult Connect();
  // Waits until the caller is asked for the reason: fails when the door
  // ends first.
  ::testing::AssertionResult ReachReasonPrompt();

  Pump pump;
  TempDir dir;
  uint16_t port = FreeLoopbackPort();
  std::unique_ptr<Door> door;
  TelnetClient client{pump};
};

}  // namespace e2e
