// A door on fakes for the chat tests: the default configuration, an ANSI
// caller 'JOHN SMITH' and operator 'System Operator', and a script of what
// each side types at each of the chat's waits, with what the chat sent back.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "tests/fakes/fakes.h"
#include "util/keycodes.h"

namespace parlance::testing {

struct ChatDoor : TestDoor {
  ChatDoor() {
    SetConfigDefaults(ctx.cfg);
    ctx.caller.UserName = "JOHN SMITH";
    Ansi();
    ctx.caller.SplitScreen = true;
    ctx.console.SetWindow(1, 1, kScreenCols, kScreenRows - 1);
  }

  // The next wait of the chat runs this; what the chat sends from then on
  // up to the following step is Reply(its number).
  int Then(std::function<void()> step) {
    waiter.steps.push_back([this, step] {
      marks.push_back(port->sent.size());
      step();
    });
    return int(waiter.steps.size()) - 1;
  }
  int Local(std::string keys) { return Then([this, keys] { keyboard.Type(keys); }); }
  int Caller(std::string bytes) { return Then([this, bytes] { port->Feed(bytes); }); }
  int Alt(uint8_t scan) { return Then([this, scan] { keyboard.Extended(scan); }); }
  // The wait times out: nothing arrives (the gap after a caller's Esc).
  int TimePasses() {
    return Then([this] { clock.now_ms += std::max(0, waiter.timeouts.back()); });
  }

  // What the chat sent in answer to step n (the start is Reply(-1)).
  std::string Reply(int n) const {
    const std::size_t from = n < 0 ? 0 : marks.at(std::size_t(n));
    const std::size_t to = std::size_t(n + 1) < marks.size() ? marks[std::size_t(n + 1)] : port->sent.size();
    return port->sent.substr(from, to - from);
  }
  std::string Start() const { return marks.empty() ? port->sent : port->sent.substr(0, marks[0]); }

  // CHAT.LOG's lines between its chat header and its footer, or all of them.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> out;
    const std::string all = dir.Read("CHAT.LOG");
    std::size_t at = 0;
    for (auto end = all.find("\r\n"); end != std::string::npos; end = all.find("\r\n", at)) {
      out.push_back(all.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }
  // The lines the chat wrote: what stands between the chat header's rule and
  // the footer's rule of the first recording.
  std::vector<std::string> Captured() const {
    const auto lines = LogLines();
    std::vector<std::string> out;
    const std::string dashes(79, '-');
    int rules = 0;
    for (const auto& l : lines) {
      if (l == dashes) {
        if (++rules == 2) break;
        continue;
      }
      if (rules == 1) out.push_back(l);
    }
    return out;
  }

  TempDir dir;
  std::vector<std::size_t> marks;
};

// ANSI colour as door output sends it.
inline std::string AnsiColor(int fg, int bg) {
  static const char* f[8] = {"30", "34", "32", "36", "31", "35", "33", "37"};
  static const char* b[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};
  return std::string("\x1b[") + (fg > 7 ? "1" : "0") + ";" + f[fg % 8] + ";" + b[bg % 8] + "m";
}
inline std::string AvatarColor(int fg, int bg) { return std::string{'\x16', '\x01', char(bg * 16 + fg)}; }

}  // namespace parlance::testing
