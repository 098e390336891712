// Command-line options, applied left to right.
#include "door/cmdline.h"

#include <algorithm>

#include "core/context.h"
#include "door/dropfiles.h"
#include "files/files.h"
#include "util/text.h"

namespace parlance {

namespace {

constexpr std::size_t kMaxParams = 12;

[[noreturn]] void Abort(DoorContext& ctx, std::string_view message) {
  ctx.LocalWarning(message);
  throw DoorExit{1};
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
    ctx.LocalWarning("\xFE No Command Line Parameters Specified, Parlance Aborted!");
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
        if (!ReadPcboardSys(ctx)) DropFileMissing(ctx, "\xFE PCBOARD.SYS File Not Found, Parlance Aborted!");
        break;
      case '2':
        if (!ReadDorinfoDef(ctx)) DropFileMissing(ctx, "\xFE DORINFO.DEF File Not Found, Parlance Aborted!");
        break;
      case '3':
        if (!ReadDoor32Sys(ctx)) DropFileMissing(ctx, "\xFE DOOR32.SYS File Not Found, Parlance Aborted!");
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

std::optional<uint16_t> Door32StdioPortAhead(const std::vector<std::string>& args) {
  // The options that bear on it, as ParseCommandLine applies them.
  std::string drop_path;
  uint16_t port = 0;
  bool on_stdio = false;
  for (std::size_t i = 0; i < std::min(args.size(), kMaxParams); ++i) {
    const std::string p = UpperCase(args[i]);
    if (p.size() < 2 || (p[0] != '/' && p[0] != '-')) continue;
    switch (p[1]) {
      case 'D': drop_path = Cut(std::string_view(args[i]).substr(2)); break;
      case 'P': if (p.size() > 2) port = PortFromDigit(uint8_t(p[2])); break;
      case '1': if (drop_path.empty()) drop_path = "PCBOARD.SYS"; break;
      case '2': if (drop_path.empty()) drop_path = "DORINFO1.DEF"; break;
      case '3': {
        if (drop_path.empty()) drop_path = "DOOR32.SYS";
        // A file that names no line leaves the line as it was.
        const auto text = ReadWholeFile(drop_path, Door32Bytes());
        if (!text) return std::nullopt;  // the run ends at this option
        if (const auto stdio = Door32LineIsStdio(*text)) on_stdio = *stdio;
        break;
      }
      default: break;
    }
  }
  if (!on_stdio) return std::nullopt;
  return port;
}

}  // namespace parlance
