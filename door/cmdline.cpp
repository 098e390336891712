// Command-line options, applied left to right, and the PCBOARD.SYS and
// DORINFO1.DEF readers that /1 and /2 call.
#include "door/cmdline.h"

#include <algorithm>
#include <array>

#include "door/context.h"
#include "platform/files.h"
#include "util/text.h"

namespace parlance {

namespace {

constexpr std::size_t kMaxParams = 12;
constexpr std::size_t kPcboardBytes = 144;
constexpr std::size_t kDorinfoLines = 20;

[[noreturn]] void Abort(DoorContext& ctx, std::string_view message) {
  ctx.LocalLine(message);
  throw DoorExit{1};
}

// The port digit as the DOS door took it: code minus '1', wrapping below 0.
uint16_t PortFromDigit(uint8_t c) { return uint16_t(c - 49); }

// Only the speeds a modem reports are taken; a local login's text is not.
void ApplySpeedText(DoorContext& ctx, const std::string& speed) {
  static constexpr const char* kSpeeds[] = {"300", "1200", "2400", "4800", "9600", "19200", "38400"};
  for (const char* s : kSpeeds)
    if (speed == s) ctx.vars.BaudRate = uint16_t(StrToInt(speed));
}

// The caller's name from /N: this parameter's value and, until one ends
// with '!', the parameters after it.
std::string NameFrom(const std::vector<std::string>& held, std::size_t i) {
  std::string text = held[i].substr(2);
  if (!text.empty()) text += ' ';
  if (text.empty() || text[text.size() - 2] != '!') {
    for (std::size_t j = i + 1; j < held.size(); ++j) {
      text += held[j] + ' ';
      if (!held[j].empty() && held[j].back() == '!') break;
    }
  }
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "! ") == 0) text.resize(text.size() - 2);
  return Cut(ProperCase(CollapseSpaces(text)), kUserNameCap);
}

}  // namespace

void ParseCommandLine(DoorContext& ctx, const std::vector<std::string>& args) {
  if (args.empty()) {
    ctx.LocalLine("\xFE No Command Line Parameters Specified, Parlance Aborted!");
    Abort(ctx, "  Type \"PARLANCE /?\" For Command Line Parameters!");
  }
  // Parameters past the twelfth are not held, so they never act.
  const std::size_t count = std::min(args.size(), kMaxParams);
  std::vector<std::string> held;
  for (std::size_t i = 0; i < count; ++i) {
    std::string p = UpperCase(args[i]);
    if (!p.empty() && p[0] == '/') p[0] = '-';
    held.push_back(std::move(p));
  }

  CallerInfo& caller = ctx.caller;
  DoorVars& vars = ctx.vars;
  for (std::size_t i = 0; i < held.size(); ++i) {
    const std::string& p = held[i];
    if (p.size() < 2 || p[0] != '-') continue;
    const bool has_value = p.size() > 2;
    const uint8_t value_char = has_value ? uint8_t(p[2]) : 0;
    switch (p[1]) {
      case 'D':
        // The path keeps the case it was typed in: Linux names are case-sensitive.
        vars.DropFilePath = Cut(std::string_view(args[i]).substr(2));
        break;
      case '1':
        if (!ReadPcboardSys(ctx)) Abort(ctx, "\xFE PCBOARD.SYS File Not Found, Parlance Aborted!");
        break;
      case '2':
        if (!ReadDorinfoDef(ctx)) Abort(ctx, "\xFE DORINFO.DEF File Not Found, Parlance Aborted!");
        break;
      case 'P':
        if (has_value) vars.PortNumber = PortFromDigit(value_char);
        break;
      case 'A':
        if (value_char == '0') caller.AnsiMode = false;
        if (value_char == '1') caller.AnsiMode = true;
        if (value_char == '2') caller.AnsiMode = caller.AvatarMode = true;
        break;
      case 'V':
        if (has_value) {
          caller.AvatarMode = value_char == '1';
          if (caller.AvatarMode) caller.AnsiMode = true;
        }
        break;
      case 'S':
        vars.BaudRate = uint16_t(StrToInt(CollapseSpaces(p.substr(2))));
        break;
      case 'N':
        caller.UserName = NameFrom(held, i);
        break;
      case 'B':
        caller.BypassPaging = true;
        break;
      case 'L':
        caller.LocalMode = true;
        break;
      case 'C':
        caller.ConfigMode = true;
        break;
      default:
        break;
    }
  }
}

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
  // A file cut short reads as zero past its end: a shorter name, no speed.
  std::array<uint8_t, kPcboardBytes> b{};
  std::copy_n(content->begin(), std::min(content->size(), b.size()), b.begin());

  ctx.vars.PortNumber = PortFromDigit(b[125]);
  ctx.caller.UserName = Cut(ProperCase(FixedFieldText(&b[84], 25)), kUserNameCap);
  ApplySpeedText(ctx, FixedFieldText(&b[18], 5));
  ctx.caller.AnsiMode = UpperCase(std::string(1, char(b[11]))) == "Y";
  ctx.caller.AvatarMode = false;
  return true;
}

bool ReadDorinfoDef(DoorContext& ctx) {
  if (ctx.vars.DropFilePath.empty()) ctx.vars.DropFilePath = "DORINFO1.DEF";
  const auto content = ReadWholeFile(ctx.vars.DropFilePath);
  if (!content) return false;
  std::vector<std::string> lines = SplitDosLines(*content);
  lines.resize(kDorinfoLines);  // lines the file lacks are empty
  for (auto& line : lines) line = Cut(line);
  auto line = [&](std::size_t n) -> const std::string& { return lines[n - 1]; };

  const std::string& port = line(4);
  ctx.vars.PortNumber = PortFromDigit(port.size() > 3 ? uint8_t(port[3]) : 0);
  ctx.caller.UserName = Cut(ProperCase(line(7) + " " + line(8)), kUserNameCap);
  const std::size_t space = line(5).find(' ');
  ApplySpeedText(ctx, space == std::string::npos ? std::string() : CollapseSpaces(line(5).substr(0, space)));
  ctx.caller.AnsiMode = UpperCase(line(10)) == "3";
  ctx.caller.AvatarMode = false;
  return true;
}

}  // namespace parlance
