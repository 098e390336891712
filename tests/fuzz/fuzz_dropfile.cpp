// Fuzzes the drop-file readers with arbitrary file contents: no crash, a
// name within its 35 characters; for PCBOARD.SYS and DORINFO1.DEF Avatar
// always off, local mode untouched, and a speed that is either left alone or
// one a modem reports; for DOOR32.SYS a line only ever named as a descriptor
// or standard input and output.
#include <cstdint>
#include <string_view>

#include "door/dropfiles.h"
#include "tests/fuzz/fuzz_door.h"

#define FUZZ_TARGET_NAME "fuzz_dropfile"
#include "tests/fuzz/fuzz_check.h"

using namespace parlance;

namespace {

constexpr uint16_t kPresetBaud = 1234;

void CheckRecord(const DoorContext& ctx) {
  Check(ctx.caller.UserName.size() <= kUserNameCap, "name over 35 characters");
  Check(!ctx.caller.AvatarMode, "Avatar left on");
  Check(ctx.caller.LocalMode, "local mode changed");
  bool known = ctx.vars.BaudRate == kPresetBaud;
  for (uint16_t b : {300, 1200, 2400, 4800, 9600, 19200, 38400}) known |= ctx.vars.BaudRate == b;
  Check(known, "a speed no modem reports");
}

// Runs one reader on a door whose modes and speed were all set.
void Run(void (*parse)(DoorContext&, std::string_view), std::string_view bytes) {
  fuzzdoor::Door door;
  door.ctx.caller.AvatarMode = door.ctx.caller.AnsiMode = true;
  door.ctx.vars.BaudRate = kPresetBaud;
  parse(door.ctx, bytes);
  CheckRecord(door.ctx);
}

void RunDoor32(std::string_view bytes) {
  fuzzdoor::Door door;
  ParseDoor32Sys(door.ctx, bytes);
  Check(door.ctx.caller.UserName.size() <= kUserNameCap, "name over 35 characters");
  const std::string& line = door.ctx.vars.DropFileLine;
  Check(line.empty() || line == "stdio" || line.rfind("fd:", 0) == 0, "a line of another kind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Run(ParsePcboardSys, bytes);
  Run(ParseDorinfoDef, bytes);
  RunDoor32(bytes);
  return 0;
}
