// Fuzzes the drop-file readers with arbitrary file contents: no crash, a
// name within its 35 characters; for PCBOARD.SYS and DORINFO1.DEF Avatar
// always off, local mode untouched, and a speed that is either left alone or
// one a modem reports; for DOOR32.SYS a line only ever named as a descriptor
// or standard input and output, or else a local login or a problem to show.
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
  const std::string problem = ParseDoor32Sys(door.ctx, bytes);
  Check(door.ctx.caller.UserName.size() <= kUserNameCap, "name over 35 characters");
  const std::string& line = door.ctx.vars.DropFileLine;
  auto descriptor = [&line](std::string_view prefix) {
    return line.rfind(prefix, 0) == 0 && line.size() > prefix.size() &&
           line.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
  };
  Check(line.empty() || descriptor("socket:") || descriptor("terminal:"), "a line of another kind");
  // A file the run goes on with names a line, is a local login, or leaves
  // the line to be named.
  const Door32LineNote& note = Door32LineNoteOf(door.ctx);
  Check(!problem.empty() || !line.empty() || note.local || !note.no_line_handle.empty(), "no line and no problem");
  for (char c : problem) Check(uint8_t(c) >= 32 && c != 127, "a control byte in the message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Run(ParsePcboardSys, bytes);
  Run(ParseDorinfoDef, bytes);
  RunDoor32(bytes);
  return 0;
}
