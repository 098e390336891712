// A door on do-nothing services for the fuzz targets: a local run whose keys
// come from the fuzz input, time that passes without sleeping, and nothing
// reaching a terminal, a speaker or a port.
#pragma once
#include <cstdint>
#include <string>

#include "core/context.h"

namespace fuzzdoor {

using namespace parlance;

struct Clock0 : Clock {
  LocalTime Now() override { return {}; }
  void Sleep(unsigned ms) override { now_ms += ms; }
  int64_t MonotonicMs() override { return now_ms; }
  int64_t now_ms = 0;
};

// Keys waiting now, and more handed out one at a time while the door waits.
struct Keys : Keyboard {
  bool KeyPressed() override { return at < now.size(); }
  uint8_t ReadKey() override { return at < now.size() ? uint8_t(now[at++]) : 0; }
  int Fd() const override { return -1; }
  std::string now, later;
  std::size_t at = 0, later_at = 0;
};

struct Screen0 : Display {
  void Begin() override {}
  void End() override {}
  bool Active() const override { return false; }
  void Present(Console& c) override { c.TakeBells(); }
  void PrintLine(std::string_view) override {}
  void Beep() override {}
};

struct Speaker0 : Speaker {
  void Tone(unsigned hz) override { tones += hz > 18; }
  void NoTone() override {}
  int tones = 0;
};

// A wait types the next later key; with none left the run is told to end, so
// every loop that waits winds down. Given a clock, a wait with a timeout and
// no key left lets that time pass instead (a tune's tones and pauses).
struct Waiter0 : Waiter {
  explicit Waiter0(Keys& k) : keys(k) {}
  void Wait(WaitFor, Keyboard&, Port&, int timeout_ms) override {
    if (keys.later_at < keys.later.size()) keys.now += keys.later[keys.later_at++];
    else if (clock && timeout_ms >= 0) clock->now_ms += timeout_ms;
    else ended = true;
  }
  bool TerminationRequested() override { return ended; }
  Keys& keys;
  Clock0* clock = nullptr;
  bool ended = false;
};

struct Ports0 : PortFactory {
  std::unique_ptr<Port> Open(uint16_t) override { return nullptr; }
};

struct Door {
  Door() : ctx(Platform{clock, keys, screen, speaker, waiter, ports}) {
    ctx.caller.LocalMode = true;  // no port: only the local keyboard answers
    ctx.console.SetWindow(1, 1, 80, 24);
  }
  Clock0 clock;
  Keys keys;
  Screen0 screen;
  Speaker0 speaker;
  Waiter0 waiter{keys};
  Ports0 ports;
  DoorContext ctx;
};

}  // namespace fuzzdoor
