// The drop-file readers that /1 and /2 call: PCBOARD.SYS and DORINFO1.DEF.
#include "door/dropfiles.h"

#include <algorithm>
#include <array>

#include "core/context.h"
#include "platform/files.h"
#include "util/text.h"

namespace parlance {

namespace {

constexpr std::size_t kPcboardBytes = 144;
constexpr std::size_t kDorinfoLines = 20;
// All that the lines read can hold, each with a CR LF: whatever the file is,
// no more of it is read.
constexpr std::size_t kDorinfoBytes = kDorinfoLines * (kMaxText + 2);

// Only the speeds a modem reports are taken; a local login's text is not.
void ApplySpeedText(DoorContext& ctx, const std::string& speed) {
  static constexpr const char* kSpeeds[] = {"300", "1200", "2400", "4800", "9600", "19200", "38400"};
  for (const char* s : kSpeeds)
    if (speed == s) ctx.vars.BaudRate = uint16_t(StrToInt(speed));
}

}  // namespace

uint16_t PortFromDigit(uint8_t c) { return uint16_t(c - 49); }

std::string FixedFieldText(const uint8_t* bytes, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i)
    if (bytes[i] != 0) text += char(bytes[i]);
  return CollapseSpaces(text);
}

bool ReadPcboardSys(DoorContext& ctx) {
  if (ctx.vars.DropFilePath.empty()) ctx.vars.DropFilePath = "PCBOARD.SYS";
  const auto content = ReadWholeFile(ctx.vars.DropFilePath, kPcboardBytes);
  if (!content) return false;
  ParsePcboardSys(ctx, *content);
  return true;
}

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

bool ReadDorinfoDef(DoorContext& ctx) {
  if (ctx.vars.DropFilePath.empty()) ctx.vars.DropFilePath = "DORINFO1.DEF";
  const auto content = ReadWholeFile(ctx.vars.DropFilePath, kDorinfoBytes);
  if (!content) return false;
  ParseDorinfoDef(ctx, *content);
  return true;
}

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

}  // namespace parlance
