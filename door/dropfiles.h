// The drop files a BBS leaves for a door: PCBOARD.SYS, DORINFO1.DEF and
// DOOR32.SYS.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parlance {

class DoorContext;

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
// DOOR32.SYS also names the caller's line (DropFileLine: "stdio",
// "socket:N" or "terminal:N") and the node, and a local login sets
// LocalMode. Returns what is wrong with the line it names (a comm type
// other than 0, 1 or 2, a handle that is no descriptor number), to follow
// "DOOR32.SYS names "; empty when nothing is. ReadDoor32Sys ends the run on it.
std::string ParseDoor32Sys(DoorContext& ctx, std::string_view text);
// Ends the run with exit code 1 after "■ DOOR32.SYS names " and the problem
// on the operator's console and standard error.
[[noreturn]] void Door32Failure(DoorContext& ctx, std::string_view problem);
// Ends the run with exit code 1 after the reader's message and the full
// path of the drop file it looked for, on the operator's console and
// standard error.
[[noreturn]] void DropFileMissing(DoorContext& ctx, std::string_view message);
// Whether the line a DOOR32.SYS text names is standard I/O (handle -1);
// nullopt when it names no line (a local login, an unknown comm type).
std::optional<bool> Door32LineIsStdio(std::string_view text);
// At most what the DOOR32.SYS reader reads of the file.
std::size_t Door32Bytes();

}  // namespace parlance
