// Fuzzes the local ANSI/Avatar renderers with arbitrary caller bytes: no crash,
// the cursor always inside the window, the status row below a 24-row window
// never touched, and the same screen whether the bytes come one at a time or
// in runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "emulator/emulator.h"
#include "windows/console.h"

using parlance::Console;
using parlance::Emulator;

#define FUZZ_TARGET_NAME "fuzz_emulator"
#include "tests/fuzz/fuzz_check.h"

namespace {

void Put(Emulator& emu, int renderer, uint8_t c) {
  switch (renderer) {
    case 0: emu.PlainPut(c); break;
    case 1: emu.AnsiPut(c); break;
    default: emu.AvatarPut(c); break;
  }
}

void Write(Emulator& emu, int renderer, std::string_view bytes) {
  switch (renderer) {
    case 0: emu.PlainWrite(bytes); break;
    case 1: emu.AnsiWrite(bytes); break;
    default: emu.AvatarWrite(bytes); break;
  }
}

// Two screens fed the same input, one byte at a time and in runs.
struct Pair {
  Console bytewise, runs;
  Emulator one{bytewise, [] {}}, many{runs, [] {}};
  std::string pending;
  int pending_renderer = -1;

  void Flush() {
    if (pending_renderer >= 0) Write(many, pending_renderer, pending);
    pending.clear();
    pending_renderer = -1;
  }
  void Feed(int renderer, uint8_t c) {
    Put(one, renderer, c);
    if (renderer != pending_renderer) Flush();
    pending_renderer = renderer;
    pending.push_back(char(c));
  }
  template <typename F>
  void Both(F f) {
    Flush();
    f(bytewise, one);
    f(runs, many);
  }
};

}  // namespace

// First byte: bits 0-1 pick the renderer (3 = interleaved), bit 2 starts with
// the full screen instead of rows 1-24. Interleaved input is pairs of a
// selector and a byte: selectors 0xF0 and up switch the window, reset the
// parsers or change the default colours instead of feeding the byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Pair p;
  const int mode = data[0] & 3;
  bool full = (data[0] & 4) != 0;
  bool row25_exposed = full;
  p.Both([&](Console& con, Emulator& emu) {
    emu.Init();
    con.SetWindow(1, 1, 80, full ? 25 : 24);
    for (int x = 1; x <= 80; ++x) con.SetCell(x, 25, 'S', 0x70);
  });
  ++data;
  --size;

  const Console& con = p.bytewise;
  for (size_t i = 0; i < size; ++i) {
    int renderer = mode;
    uint8_t c = data[i];
    if (mode == 3) {
      if (i + 1 >= size) break;
      uint8_t sel = data[i];
      c = data[++i];
      if (sel >= 0xF0) {
        if ((sel & 7) == 0) {
          full = !full;
          row25_exposed |= full;
        }
        p.Both([&](Console& con, Emulator& emu) {
          switch (sel & 7) {
            case 0: con.SetWindow(1, 1, 80, full ? 25 : 24); break;
            case 1: emu.Init(); break;
            case 2: emu.AvatarReset(); break;
            case 3: emu.ClearPendingAnsi(); break;
            case 4: emu.LocalDefaultFg = c; break;
            case 5: emu.LocalDefaultBg = c & 7; break;
            default: con.SetAttr(c); break;
          }
        });
        continue;
      }
      renderer = sel % 3;
    }
    p.Feed(renderer, c);
    Check(con.WhereX() >= 1 && con.WhereX() <= con.WindowCols(), "cursor column outside the window");
    Check(con.WhereY() >= 1 && con.WhereY() <= con.WindowRows(), "cursor row outside the window");
  }
  p.Flush();
  if (!row25_exposed) {
    for (int x = 1; x <= 80; ++x)
      Check(con.CharAt(x, 25) == 'S' && con.AttrAt(x, 25) == 0x70, "status row changed");
  }
  Check(p.bytewise.Buffer() == p.runs.Buffer(), "runs drew other cells than single bytes");
  Check(p.bytewise.WhereX() == p.runs.WhereX() && p.bytewise.WhereY() == p.runs.WhereY(),
        "runs left the cursor elsewhere");
  Check(p.bytewise.Attr() == p.runs.Attr(), "runs left another attribute");
  return 0;
}
