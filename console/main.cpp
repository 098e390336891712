// parlance-console: list the running doors, attach to one's console or view
// it read-only, watch them all for pages, or serve them to a browser (web).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/attach.h"
#include "console/doors.h"
#include "console/watch.h"
#if PARLANCE_WEB_CONSOLE
#include "web_console/web_command.h"
#endif

namespace {

using namespace parlance::console;

// On standard error for a command line it cannot use, on standard output
// when asked for with --help.
void Usage(std::FILE* out) {
  // The text stops after an indent with no newline, so that the web line printed next lands in the
  // same column; the last fputs begins with the newline that ends it.
  std::fputs(
      "usage: parlance-console list [SOCKET...]\n"
      "       parlance-console attach [NODE|SOCKET]   (Ctrl-\\ then d detaches)\n"
      "       parlance-console view [NODE|SOCKET]     (read-only; Ctrl-\\ then d leaves)\n"
      "       parlance-console watch [SOCKET...]      (a node's number attaches, v and the number views,\n"
      "                                               any other key attaches the paging door, q quits)\n"
      "       ",
      out);
#if PARLANCE_WEB_CONSOLE
  // fputs reads up to a null byte, so kWebUsage has to be null-terminated.
  std::fputs(parlance::web::kWebUsage.data(), out);
#else
  std::fputs("parlance-console web   (not in this build)", out);
#endif
  std::fputs(
      "\nDoors are looked for in $XDG_RUNTIME_DIR/parlance, in /tmp/parlance-<uid> (under\n"
      "$PARLANCE_TMPDIR when set) and in the folder of the socket PARLANCE_CONSOLE names.\n",
      out);
}

// Problems go to standard error, which keeps the output of `list` to doors alone.
void Report(const Found& found) {
  for (const std::string& p : found.problems) std::fprintf(stderr, "parlance-console: %s\n", p.c_str());
}

int List(const std::vector<std::string>& sockets) {
  const Found found = FindDoors(sockets);
  Report(found);
  // Said only when nothing went wrong; otherwise a door may exist that could not be seen.
  if (found.doors.empty() && found.problems.empty()) std::puts("No door is running.");
  for (const auto& d : found.doors) std::puts(DescribeDoor(d).c_str());
  // One problem makes the status 1, even when doors were listed.
  return found.problems.empty() ? 0 : 1;
}

// Digits alone mean a node, so a socket file called "12" has to be given as "./12".
bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

int AttachTo(std::string_view target, Mode mode) {
  // A socket is attached to directly, without looking for doors first.
  if (!target.empty() && !AllDigits(target)) return Attach(std::string(target), mode);
  const Found found = FindDoors();
  std::vector<parlance::StatusLine> match;
  for (const auto& d : found.doors) {
    // Compared as text: "07" does not find node "7".
    if (target.empty() || d.node == target) match.push_back(d);
  }
  // With a single match the problems found on the way are not printed.
  if (match.size() == 1) return Attach(match.front().socket, mode);
  Report(found);
  if (match.empty()) {
    // With problems, `attach 3` says "no door found on node 3" rather than claiming none is
    // running.
    std::fprintf(stderr, "parlance-console: no door %s%s\n", found.problems.empty() ? "is running" : "found",
                 target.empty() ? "" : (" on node " + std::string(target)).c_str());
    return 1;
  }
  // A node's number may not be enough: a second door on the same node listens under a name with
  // its process id added.
  std::fputs("parlance-console: several doors are running; name one by its socket:\n", stderr);
  for (const auto& d : match) std::fprintf(stderr, "  %s\n", DescribeDoor(d).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view cmd = argc > 1 ? argv[1] : "";
  if ((cmd == "--help" || cmd == "--version") && argc == 2) {
    if (cmd == "--help") {
      Usage(stdout);
      std::fputs("See parlance-console(1).\n", stdout);
    } else {
      std::fputs("parlance-console " PARLANCE_VERSION "\n", stdout);
    }
    // Output is buffered, so a failed write, to a full disk say, may show only at this flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // The min keeps the start from passing the end when no command was given: argc 1 yields an empty
  // list, and `list a b` yields a and b.
  const std::vector<std::string> rest(argv + std::min(argc, 2), argv + argc);
  if (cmd == "list") return List(rest);
  // More than one target falls through to the usage text and status 2.
  if (cmd == "attach" && argc <= 3) return AttachTo(argc == 3 ? argv[2] : "", Mode::kAttach);
  if (cmd == "view" && argc <= 3) return AttachTo(argc == 3 ? argv[2] : "", Mode::kView);
  if (cmd == "watch") return Watch(rest);
#if PARLANCE_WEB_CONSOLE
  if (cmd == "web") return parlance::web::WebCommand({argv + 2, argv + argc}, Folders());
#else
  if (cmd == "web") {
    std::fputs("parlance-console web: this parlance-console was built without the web console "
               "(PARLANCE_WEB_CONSOLE=OFF)\n",
               stderr);
    return 2;
  }
#endif
  Usage(stderr);
  return 2;
}
