// The drop-file readers that /1, /2 and /3 call: PCBOARD.SYS, DORINFO1.DEF
// and DOOR32.SYS.
#include "door/dropfiles.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "files/files.h"
#include "util/text.h"

namespace parlance {

namespace {

constexpr std::size_t kPcboardBytes = 144;
constexpr std::size_t kDorinfoLines = 20;
// All that the lines read can hold, each with a CR LF: whatever the file is,
// no more of it is read.
constexpr std::size_t kDorinfoBytes = kDorinfoLines * (kMaxText + 2);
constexpr std::size_t kDoor32Lines = 11;
constexpr std::size_t kDoor32Bytes = kDoor32Lines * (kMaxText + 2);

// Only the speeds a modem reports are taken; a local login's text is not.
void ApplySpeedText(DoorContext& ctx, const std::string& speed) {
  static constexpr const char* kSpeeds[] = {"300", "1200", "2400", "4800", "9600", "19200", "38400"};
  for (const char* s : kSpeeds)
    if (speed == s) ctx.vars.BaudRate = uint16_t(StrToInt(speed));
}

// Reads the file DropFilePath names, storing the default name there first
// when it is empty, and parses at most max_bytes of it.
bool ReadDropFile(DoorContext& ctx, const char* default_name, std::size_t max_bytes,
                  const std::function<void(DoorContext&, std::string_view)>& parse) {
  if (ctx.vars.DropFilePath.empty()) ctx.vars.DropFilePath = default_name;
  const auto content = ReadWholeFile(ctx.vars.DropFilePath, max_bytes);
  if (!content) return false;
  parse(ctx, *content);
  return true;
}

// A DOOR32.SYS value: spaces and tabs around it go, inner runs of spaces
// become one.
std::string Door32Value(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = line.find_last_not_of(" \t");
  return CollapseSpaces(std::string_view(line).substr(first, last - first + 1));
}

// A serial or socket line whose handle hands nothing over: -1, or 0 for a
// socket (standard input, which under a BBS is its pipe or pty, not the
// caller's socket).
bool IsNoLineHandle(const std::string& comm, const std::string& handle) {
  return (comm == "1" || comm == "2") && (handle == "-1" || (comm == "2" && handle == "0"));
}

// A value as the operator may be shown it: no control bytes, not too long.
std::string Shown(std::string_view value) {
  constexpr std::size_t kShownCap = 20;
  std::string out;
  for (char c : value.substr(0, kShownCap)) out += (uint8_t(c) < 32 || c == 127) ? '?' : c;
  if (value.size() > kShownCap) out += "...";
  return out;
}

bool IsDescriptorNumber(const std::string& handle) {
  return !handle.empty() && handle.size() <= 9 && handle.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

uint16_t PortFromDigit(uint8_t c) { return uint16_t(c - 49); }

std::string FixedFieldText(const uint8_t* bytes, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i)
    if (bytes[i] != 0) text += char(bytes[i]);
  return CollapseSpaces(text);
}

bool ReadPcboardSys(DoorContext& ctx) { return ReadDropFile(ctx, "PCBOARD.SYS", kPcboardBytes, ParsePcboardSys); }

void ParsePcboardSys(DoorContext& ctx, std::string_view content) {
  // A file cut short reads as zero past its end: a shorter name, no speed.
  std::array<uint8_t, kPcboardBytes> b{};
  std::copy_n(content.begin(), std::min(content.size(), b.size()), b.begin());

  ctx.vars.PortNumber = PortFromDigit(b[125]);
  ctx.caller.UserName = Cut(ProperCase(FixedFieldText(&b[84], 25)), kUserNameCap);
  ApplySpeedText(ctx, FixedFieldText(&b[18], 5));
  ctx.caller.AnsiMode = UpperCase(std::string(1, char(b[11]))) == "Y";
  ctx.caller.AvatarMode = false;
}

bool ReadDorinfoDef(DoorContext& ctx) { return ReadDropFile(ctx, "DORINFO1.DEF", kDorinfoBytes, ParseDorinfoDef); }

void ParseDorinfoDef(DoorContext& ctx, std::string_view content) {
  std::vector<std::string> lines = SplitDosLines(content, kMaxText, kDorinfoLines);
  lines.resize(kDorinfoLines);  // lines the file lacks are empty
  auto line = [&](std::size_t n) -> const std::string& { return lines[n - 1]; };

  const std::string& port = line(4);
  ctx.vars.PortNumber = PortFromDigit(port.size() > 3 ? uint8_t(port[3]) : 0);
  ctx.caller.UserName = Cut(ProperCase(line(7) + " " + line(8)), kUserNameCap);
  const std::size_t space = line(5).find(' ');
  ApplySpeedText(ctx, space == std::string::npos ? std::string() : CollapseSpaces(line(5).substr(0, space)));
  ctx.caller.AnsiMode = UpperCase(line(10)) == "3";
  ctx.caller.AvatarMode = false;
}

void Door32Failure(DoorContext& ctx, std::string_view problem) {
  ctx.LocalWarning("\xFE DOOR32.SYS names " + std::string(problem));
  throw DoorExit{1};
}

void DropFileMissing(DoorContext& ctx, std::string_view message) {
  const std::string& path = ctx.vars.DropFilePath;
  ctx.LocalWarning(message);
  ctx.LocalWarning("  Path Tried: " + (!path.empty() && path[0] == '/' ? path : CurrentDirectory() + path));
  throw DoorExit{1};
}

bool ReadDoor32Sys(DoorContext& ctx) {
  std::string problem;
  const bool read = ReadDropFile(ctx, "DOOR32.SYS", kDoor32Bytes,
                                 [&problem](DoorContext& c, std::string_view text) { problem = ParseDoor32Sys(c, text); });
  if (!problem.empty()) Door32Failure(ctx, problem);
  return read;
}

std::string ParseDoor32Sys(DoorContext& ctx, std::string_view content) {
  std::vector<std::string> lines = SplitDosLines(content, kMaxText, kDoor32Lines);
  lines.resize(kDoor32Lines);
  auto line = [&](std::size_t n) { return Door32Value(lines[n - 1]); };

  const std::string comm = line(1), handle = line(2);
  if (comm != "0" && comm != "1" && comm != "2")
    return comm.empty() ? "no comm type (0, 1 or 2)" : "comm type \"" + Shown(comm) + "\", which is not 0, 1 or 2";
  Door32LineNote& note = Door32LineNoteOf(ctx);
  note = Door32LineNote{};
  note.local = comm == "0";
  if (comm == "1" || comm == "2") {
    note.handle = handle;
    if (IsNoLineHandle(comm, handle)) {
      note.no_line_handle = handle;
    } else if (!IsDescriptorNumber(handle)) {
      return "handle \"" + Shown(handle) + "\", which is not a descriptor number";
    } else {
      // A descriptor the BBS left open: a socket, or the terminal of a
      // serial line; the line's opening looks at what it really is.
      ctx.vars.DropFileLine = (comm == "1" ? "terminal:" : "socket:") + std::to_string(StrToInt(handle));
    }
  }
  // The same rule as /S: the low 16 bits of the number.
  if (!line(3).empty()) ctx.vars.BaudRate = uint16_t(StrToInt(line(3)));
  const std::string name = line(6).empty() ? line(7) : line(6);
  if (!name.empty()) ctx.caller.UserName = Cut(ProperCase(name), kUserNameCap);
  const std::string emulation = line(10);
  if (emulation == "0" || emulation == "1" || emulation == "3" || emulation == "4") {
    ctx.caller.AnsiMode = emulation != "0";
    ctx.caller.AvatarMode = false;
  } else if (emulation == "2") {
    ctx.caller.AnsiMode = ctx.caller.AvatarMode = true;
  }
  if (const auto node = Number16(line(11))) ctx.vars.NodeNumber = node;
  return {};
}

}  // namespace parlance
