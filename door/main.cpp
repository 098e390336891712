// The parlance executable: the real platform, one door context, one run.
// --help and --version answer on standard output before anything is
// opened: no terminal, no line, no PARLANCE.CFG.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "comm/line_state.h"
#include "core/context.h"
#include "door/driver.h"
#include "door/real_platform.h"
#include "posix/inherited_fds.h"

namespace {

constexpr const char kHelp[] =
    "Usage: parlance [parameters]\n"
    "A sysop paging and chat door for bulletin board systems.\n"
    "\n"
    "  /C          edit PARLANCE.CFG (in the current directory) on a full-screen form\n"
    "  /An         ANSI: 0 off, 1 on, 2 Avatar\n"
    "  /Vn         Avatar: 0 off, 1 on\n"
    "  /Pn         port number, 1 = COM1; PARLANCE_COM<n> names its line\n"
    "  /Snnnnn     line speed\n"
    "  /L          local test mode, no caller's line\n"
    "  /B          skip the reason prompt and paging, straight to chat\n"
    "  /Dpath      path and name of the drop file for /1, /2 and /3 (or /D path)\n"
    "  /1 /2 /3    read PCBOARD.SYS, DORINFO1.DEF or DOOR32.SYS\n"
    "  /Nname!     the caller's name\n"
    "  --line=SPEC the caller's line, any PARLANCE_COM<n> value (stdio, fd:N,\n"
    "              telnet-fd:N, connect:HOST:PORT, listen:HOST:PORT, a device);\n"
    "              wins over PARLANCE_COM<n>, which wins over the drop file's handle\n"
    "  --node=N    the BBS's node number (wins over DOOR32.SYS and PARLANCE_NODE)\n"
    "  --dir=PATH  run in that folder: its PARLANCE.CFG, PARLANCE.LOG and CHAT.LOG\n"
    "  --charset=cp437|utf8|auto  what the caller's terminal speaks (wins over\n"
    "              PARLANCE_CHARSET)\n"
    "  /?          the usage screen\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "Environment: PARLANCE_COM<n>, PARLANCE_CHARSET, PARLANCE_SOUND, PARLANCE_META,\n"
    "PARLANCE_CONSOLE, PARLANCE_NODE, PARLANCE_PAGE_COMMAND, PARLANCE_TMPDIR,\n"
    "COMSPEC, NO_COLOR, TERM. Which BBS wants which line: docs/bbs.md.\n"
    "Exit status: 0 normal end, 1 start-up failure or a configuration not saved.\n"
    "See parlance(1) and parlance-console(1).\n";

constexpr const char kVersion[] = "parlance " PARLANCE_VERSION "\n";

// The text for --help or --version as the first parameter, else null.
const char* InformationAsked(const std::vector<std::string>& args) {
  if (args.empty()) return nullptr;
  if (args[0] == "--help") return kHelp;
  if (args[0] == "--version") return kVersion;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the door opens a descriptor of its own: what the BBS handed over.
  std::vector<int> inherited = parlance::OpenDescriptors();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (const char* text = InformationAsked(args)) {
    // A full disk or a closed pipe is a failure the caller can see.
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
  }
  auto real = parlance::MakeRealPlatform(std::move(inherited));
  parlance::DoorContext ctx(real->Get());
  const char* charset = std::getenv("PARLANCE_CHARSET");
  parlance::LineStateOf(ctx).charset_setting = charset ? charset : "";
  const char* node = std::getenv("PARLANCE_NODE");
  parlance::DoorEnvironmentOf(ctx).node_setting = node ? node : "";
  return parlance::RunDoor(ctx, args);
}
