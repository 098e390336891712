// A door on fakes for the paging tests: the default configuration in a
// temporary directory, a speaker that can act when a tone starts (so keys and
// carrier drops land in the middle of a tune), waits that let the fake time
// pass, and the usage log read back.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/context.h"
#include "tests/fakes/fakes.h"

namespace parlance::testing {

struct PagingDoor {
  // Records every tone, then runs the test's hook with the tone's number.
  struct HookSpeaker : Speaker {
    explicit HookSpeaker(FakeSpeaker& rec) : rec(rec) {}
    void Tone(unsigned hz) override {
      rec.Tone(hz);
      if (on_tone) on_tone(++tones, hz);
    }
    void NoTone() override { rec.NoTone(); }
    FakeSpeaker& rec;
    std::function<void(int, unsigned)> on_tone;
    int tones = 0;
  };

  PagingDoor() : ctx(Platform{clock, keyboard, display, hook, waiter, ports, status}) {
    auto p = std::make_unique<FakePort>();
    port = p.get();
    ctx.SetPort(std::move(p));
    // The tune's tones and waits are waits: they let the fake time pass,
    // up to a page far longer than any here; a wait beyond is a stall.
    waiter.clock = &clock;
    waiter.passes_time_until = 3'600'000;
    SetConfigDefaults(ctx.cfg);
    ctx.cfg.SupportPath.clear();
    ctx.cfg.TextFilePath.clear();
    ctx.caller.UserName = "Joe Caller";
    for (int c = 32; c <= 255; ++c)
      if (c != 127) ctx.vars.DefaultInputChars += char(c);
  }

  // Tones started, in order (the stops left out).
  std::vector<unsigned> Tones() const {
    std::vector<unsigned> hz;
    for (const auto& e : speaker.events)
      if (e.hz) hz.push_back(e.hz);
    return hz;
  }

  // Entries of PARLANCE.LOG without the header and the time stamps.
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    if (!dir.Exists("PARLANCE.LOG")) return out;
    std::string all = dir.Read("PARLANCE.LOG");
    std::size_t at = 0, line = 0;
    for (auto end = all.find("\r\n"); end != std::string::npos; end = all.find("\r\n", at)) {
      std::string entry = all.substr(at, end - at);
      at = end + 2;
      if (line++ < 2) continue;                    // header and its rule
      out.push_back(entry.size() > 17 ? entry.substr(17) : entry);  // "DD-Mon-YY HH:MM  "
    }
    return out;
  }

  std::string Row(int y) const {
    std::string s;
    for (int x = 1; x <= kScreenCols; ++x) s += char(ctx.console.CharAt(x, y));
    return s;
  }

  TempDir dir;  // first: the working directory for everything below
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeDisplay display;
  FakeSpeaker speaker{clock};
  HookSpeaker hook{speaker};
  FakeWaiter waiter;
  FakePortFactory ports;
  FakeDoorStatus status;
  FakePort* port = nullptr;
  DoorContext ctx;
};

}  // namespace parlance::testing
