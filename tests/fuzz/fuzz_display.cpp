// Fuzzes text file display over arbitrary file bytes and keys, through the
// local emulator: no crash, the result is shown or stopped, the cursor stays
// in the window and the status row below it is never touched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "prompts/text_display.h"
#include "tests/fuzz/fuzz_door.h"

#define FUZZ_TARGET_NAME "fuzz_display"
#include "tests/fuzz/fuzz_check.h"

using namespace parlance;

// Byte 0: bit 0 ANSI, bit 1 Avatar (with ANSI), bits 2-3 how many keys are
// waiting at the start. Byte 1: how many keys follow (at most 15). Then the
// keys, then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzzdoor::Door door;
  DoorContext& ctx = door.ctx;
  ctx.caller.AnsiMode = (data[0] & 3) != 0;
  ctx.caller.AvatarMode = (data[0] & 2) != 0;
  ctx.caller.UserName = "Fuzz Caller";
  ctx.cfg.SysopName = "Fuzz Sysop";
  std::size_t waiting = (data[0] >> 2) & 3;
  std::size_t nkeys = data[1] & 15;
  data += 2;
  size -= 2;
  nkeys = nkeys < size ? nkeys : size;
  std::string keys(reinterpret_cast<const char*>(data), nkeys);
  waiting = waiting < nkeys ? waiting : nkeys;
  door.keys.now = keys.substr(0, waiting);
  door.keys.later = keys.substr(waiting);
  for (int x = 1; x <= 80; ++x) ctx.console.SetCell(x, 25, 'S', 0x70);

  std::istringstream file(std::string(reinterpret_cast<const char*>(data + nkeys), size - nkeys));
  ctx.emulator.ClearPendingAnsi();
  ctx.emulator.AvatarReset();
  uint8_t result = DisplayStream(ctx, file);
  Check(result == DisplayShown || result == DisplayStopped, "result out of range");
  const Console& con = ctx.console;
  Check(con.WhereX() >= 1 && con.WhereX() <= con.WindowCols(), "cursor column outside");
  Check(con.WhereY() >= 1 && con.WhereY() <= con.WindowRows(), "cursor row outside");
  for (int x = 1; x <= 80; ++x)
    Check(con.CharAt(x, 25) == 'S' && con.AttrAt(x, 25) == 0x70, "status row touched");
  return 0;
}
