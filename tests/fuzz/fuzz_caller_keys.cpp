// Fuzzes the caller's key sequences with arbitrary bursts of bytes, far
// apart: every byte is taken, waits are for the line alone and no longer
// than the gap a sequence may have, the keys below 128 are the caller's own
// bytes in their order less what sequences took (above it, UTF-8 may have
// been joined into CP437), and a burst of ASCII without an Esc comes through
// as it was, without a wait.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "comm/caller_keys.h"
#include "comm/caller_line.h"
#include "comm/line_state.h"
#include "tests/fuzz/fuzz_door.h"

#define FUZZ_TARGET_NAME "fuzz_caller_keys"
#include "tests/fuzz/fuzz_check.h"

using namespace parlance;

namespace {

// The caller's line: what the burst put there, and nothing more.
struct BurstPort final : Port {
  bool Init() override { return true; }
  void Deinit() override {}
  void SetBaud(uint16_t) override {}
  void Transmit(std::string_view) override {}
  bool CharReady() override { return !rx.empty(); }
  uint8_t Receive() override {
    if (rx.empty()) return 0;
    const uint8_t b = rx.front();
    rx.pop_front();
    return b;
  }
  bool Carrier() override { return true; }
  void SetDtr(bool) override {}
  void FlushOutput() override {}
  void PurgeOutput() override {}
  int Fd() const override { return -1; }
  bool NeedsCarrierPolling() const override { return false; }
  std::deque<uint8_t> rx;
};

// Every wait times out: the next burst is far off. The clock moves on by
// the wait's timeout.
struct GapWaiter final : Waiter {
  explicit GapWaiter(fuzzdoor::Clock0& c) : clock(c) {}
  void Wait(WaitFor what, Keyboard&, Port&, int timeout_ms) override {
    ++waits;
    if (what != WaitFor::kPort || timeout_ms < 0 || timeout_ms > 100) bad_wait = true;
    if (timeout_ms > 0) clock.now_ms += timeout_ms;
  }
  bool TerminationRequested() override { return false; }
  fuzzdoor::Clock0& clock;
  int waits = 0;
  bool bad_wait = false;
};

// True when the non-zero ASCII bytes of `keys` appear in `sent` in the same
// order.
bool WithinSent(std::string_view keys, std::string_view sent) {
  std::size_t at = 0;
  for (char k : keys) {
    if (k == 0 || uint8_t(k) >= 0x80) continue;
    at = sent.find(k, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace

// Byte 0 is the separator: the rest, split where it stands, is the bursts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char separator = char(data[0]);
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzzdoor::Door door;
  GapWaiter waiter(door.clock);
  DoorContext ctx(Platform{door.clock, door.keys, door.screen, door.speaker, waiter, door.ports});
  auto owned = std::make_unique<BurstPort>();
  BurstPort& port = *owned;
  ctx.SetPort(std::move(owned));

  std::string sent, keys;
  std::size_t from = 0;
  while (from <= input.size()) {
    std::size_t to = input.find(separator, from);
    if (to == std::string_view::npos) to = input.size();
    const std::string_view burst = input.substr(from, to - from);
    from = to + 1;
    for (char c : burst) port.rx.push_back(uint8_t(c));
    std::string burst_keys;
    const int waits_before = waiter.waits;
    while (FossilCharReady(ctx)) burst_keys += char(TakeCallerKey(ctx));
    Check(port.rx.empty() && LineStateOf(ctx).read_ahead.empty(), "a byte of the burst left behind");
    const bool plain = std::all_of(burst.begin(), burst.end(), [](char c) { return c != '\x1b' && uint8_t(c) < 0x80; });
    if (plain) {
      Check(burst_keys == burst, "a burst without Esc changed");
      Check(waiter.waits == waits_before, "waited behind a burst without Esc");
    }
    Check(burst_keys.size() <= burst.size(), "more keys than bytes");
    sent += burst;
    keys += burst_keys;
  }
  Check(WithinSent(keys, sent), "a key the caller never sent");
  Check(!waiter.bad_wait, "a wait for more than the line, or longer than the gap");
  return 0;
}
