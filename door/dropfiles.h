// The drop files a BBS leaves for a door: PCBOARD.SYS, DORINFO1.DEF and
// DOOR32.SYS.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"

namespace parlance {

// The port digit as the DOS door took it: code minus '1', wrapping below 0.
uint16_t PortFromDigit(uint8_t c);
// Text of a fixed-layout field: NUL bytes left out, spaces collapsed.
std::string FixedFieldText(const uint8_t* bytes, std::size_t length);
// Each reads the file named by DropFilePath (its own name when that is
// empty) into the caller record; false when the file cannot be read.
bool ReadPcboardSys(DoorContext& ctx);
bool ReadDorinfoDef(DoorContext& ctx);
bool ReadDoor32Sys(DoorContext& ctx);
// What the readers do with the file's contents once read: any bytes, of any
// length, make a caller record.
void ParsePcboardSys(DoorContext& ctx, std::string_view bytes);
void ParseDorinfoDef(DoorContext& ctx, std::string_view text);
// What DOOR32.SYS said of the caller's line that the choice of the line,
// once the whole command line is read, still has to settle.
struct Door32LineNote {
  // Comm type 0: a local login, unless a line is named for the run.
  bool local = false;
  // A handle that is no line the door could take ("-1": the BBS hands no
  // descriptor over; "0" for a socket: none either): the line must be named.
  std::string no_line_handle;
  // The handle DropFileLine came from, for the console's note when a named
  // line wins over it.
  std::string handle;
};
inline Door32LineNote& Door32LineNoteOf(DoorContext& ctx) { return ctx.layers.Get<Door32LineNote>(); }

// DOOR32.SYS also names the caller's line (DropFileLine: "socket:N" or
// "terminal:N", or a Door32LineNote) and the node. Returns what is wrong
// with the line it names (a comm type other than 0, 1 or 2, a handle that
// is no descriptor number), to follow "DOOR32.SYS names "; empty when
// nothing is. ReadDoor32Sys ends the run on it.
std::string ParseDoor32Sys(DoorContext& ctx, std::string_view text);
// Ends the run with exit code 1 after "■ DOOR32.SYS names " and the problem
// on the operator's console and standard error.
[[noreturn]] void Door32Failure(DoorContext& ctx, std::string_view problem);
// Ends the run with exit code 1 after the reader's message and the full
// path of the drop file it looked for, on the operator's console and
// standard error.
[[noreturn]] void DropFileMissing(DoorContext& ctx, std::string_view message);

}  // namespace parlance
