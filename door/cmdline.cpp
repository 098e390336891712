// Command-line options, applied left to right.
#include "door/cmdline.h"

#include <algorithm>

#include "core/context.h"
#include "door/dropfiles.h"
#include "files/files.h"
#include "util/text.h"

namespace parlance {

namespace {

// The driver passes only what SplitLongOptions left over, so an option such as --node=3 uses up
// none of the twelve.
constexpr std::size_t kMaxParams = 12;

// The throw unwinds to RunDoor, which returns the 1 as the run's exit code.
[[noreturn]] void Abort(DoorContext& ctx, std::string_view message) {
  ctx.LocalWarning(message);
  throw DoorExit{1};
}

// The caller's name from /N: this parameter's value and, until one ends
// with '!', the parameters after it.
std::string NameFrom(const std::vector<std::string>& held, std::size_t i) {
  // Example: "/NJohn Doe!" is held as "-NJOHN" and "DOE!". The text grows from "JOHN " to "JOHN
  // DOE! ", and the closing "! " is then cut off, leaving "JOHN DOE" for the case and length
  // steps.
  std::string text = held[i].substr(2);
  if (!text.empty()) text += ' ';
  // A text that is not empty has at least one character plus the added space, so size() - 2 cannot
  // wrap below zero.
  if (text.empty() || text[text.size() - 2] != '!') {
    for (std::size_t j = i + 1; j < held.size(); ++j) {
      text += held[j] + ' ';
      if (!held[j].empty() && held[j].back() == '!') break;
    }
  }
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "! ") == 0) text.resize(text.size() - 2);
  return Cut(ProperCase(CollapseSpaces(text)), kUserNameCap);
}

// A path given as the next parameter ("/D PATH", as some BBSes template
// it): the parameter after an empty /D, unless it is an option. No option's
// value holds a slash, so one past the first character makes it a path.
bool PathFollows(const std::vector<std::string>& args, std::size_t i) {
  // The held form already has its leading '/' turned into '-', so "/L" arrives as "-L" and counts
  // as an option, while "/BBS/DOOR32.SYS" arrives as "-BBS/DOOR32.SYS" and is known for a path by
  // its second slash.
  if (i + 1 >= args.size() || args[i + 1].empty()) return false;
  const std::string& next = args[i + 1];
  return (next[0] != '/' && next[0] != '-') || next.find('/', 1) != std::string::npos;
}

// The limit of five digits comes before std::stoul, which would throw on a number too long for it;
// 65535 passes and 65536 does not.
bool IsNumber(const std::string& s) {
  return !s.empty() && s.size() <= 5 && s.find_first_not_of("0123456789") == std::string::npos &&
         std::stoul(s) <= 65535;
}

}  // namespace

SplitArgs SplitLongOptions(const std::vector<std::string>& args) {
  SplitArgs out;
  struct Known { std::string_view name; std::string LongOptions::*field; };
  static constexpr Known kKnown[] = {{"--line=", &LongOptions::line},
                                     {"--node=", &LongOptions::node},
                                     {"--dir=", &LongOptions::dir},
                                     {"--charset=", &LongOptions::charset}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const Known* known = nullptr;
    bool value_follows = false;  // "--line VALUE", as BBSes template arguments
    for (const Known& k : kKnown) {
      if (a.starts_with(k.name)) known = &k;
      // The name without its '=' must match whole, so "--lines" is not taken for "--line" and
      // stays among the other parameters.
      if (a == k.name.substr(0, k.name.size() - 1)) known = &k, value_follows = true;
    }
    if (!known) {
      out.rest.push_back(a);
      continue;
    }
    // Taking the next argument also steps i past it, so it never reaches rest. As the last
    // argument, "--line" yields an empty value, reported below.
    const std::string value =
        !value_follows ? a.substr(known->name.size()) : i + 1 < args.size() ? args[++i] : std::string();
    const std::string_view option = known->name.substr(0, known->name.size() - 1);
    if (value.empty()) {
      out.problem = std::string(option) + " needs a value";
    } else if (known->field == &LongOptions::node && !IsNumber(value)) {
      out.problem = std::string(option) + "=" + value + " is not a node number (0-65535)";
    } else if (known->field == &LongOptions::charset && value != "cp437" && value != "utf8" && value != "auto") {
      out.problem = std::string(option) + "=" + value + " is not cp437, utf8 or auto";
    }
    // The value is stored even when a problem was noted; the driver stops on the problem before it
    // applies the folder, charset or node.
    out.options.*(known->field) = value;
  }
  return out;
}

// Order matters: /D has to stand ahead of the /1, /2 or /3 meant to use its path, and a later
// option overwrites what an earlier one set.
void ParseCommandLine(DoorContext& ctx, const std::vector<std::string>& args) {
  if (args.empty()) {
    ctx.LocalWarning("\xFE No Command Line Parameters Specified, Parlance Aborted!");
    Abort(ctx, "  Type \"PARLANCE /?\" For Command Line Parameters!");
  }
  // Parameters past the twelfth are not held, so they never act.
  const std::size_t count = std::min(args.size(), kMaxParams);
  std::vector<std::string> held;
  for (std::size_t i = 0; i < count; ++i) {
    // Letters match in either case because the held copy is upper-cased; args keeps the typed form
    // at the same index for paths.
    std::string p = UpperCase(args[i]);
    if (!p.empty() && p[0] == '/') p[0] = '-';
    held.push_back(std::move(p));
  }

  CallerInfo& caller = ctx.caller;
  DoorVars& vars = ctx.vars;
  for (std::size_t i = 0; i < held.size(); ++i) {
    const std::string& p = held[i];
    // This also passes over the later words of a name, which NameFrom has read without moving i.
    if (p.size() < 2 || p[0] != '-') continue;
    const bool has_value = p.size() > 2;
    const uint8_t value_char = has_value ? uint8_t(p[2]) : 0;
    switch (p[1]) {
      case 'D':
        // The path keeps the case it was typed in: Linux names are case-sensitive.
        if (has_value || !PathFollows(held, i)) {
          vars.DropFilePath = Cut(std::string_view(args[i]).substr(2));
        } else {
          // Stepping i keeps a path such as "/bbs/door32.sys" from being read as option B on the
          // next round.
          vars.DropFilePath = Cut(args[++i]);
        }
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
          // Avatar needs ANSI, so turning it on brings ANSI along; turning it off leaves ANSI as
          // it was.
          caller.AvatarMode = value_char == '1';
          if (caller.AvatarMode) caller.AnsiMode = true;
        }
        break;
      case 'S':
        // Zero counts as no speed given: the driver then leaves the line's rate alone.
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
        // Only noted here: the remaining options are still applied, and the driver opens the
        // editor once this returns.
        caller.ConfigMode = true;
        break;
      default:
        break;
    }
  }
}

}  // namespace parlance
