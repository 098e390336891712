// parlance-console: list the running doors, attach to one's console, or
// watch them all for pages.
#include <cstdio>
#include <string>
#include <string_view>

#include "console/attach.h"
#include "console/doors.h"
#include "console/watch.h"

namespace {

using namespace parlance::console;

// On standard error for a command line it cannot use, on standard output
// when asked for with --help.
void Usage(std::FILE* out) {
  std::fputs(
      "usage: parlance-console list\n"
      "       parlance-console attach [NODE|SOCKET]   (Ctrl-\\ then d detaches)\n"
      "       parlance-console watch\n",
      out);
}

int List() {
  const auto doors = RunningDoors();
  if (doors.empty()) std::puts("No door is running.");
  for (const auto& d : doors) std::puts(DescribeDoor(d).c_str());
  return 0;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

int AttachTo(std::string_view target) {
  if (!target.empty() && !AllDigits(target)) return Attach(std::string(target));
  const auto doors = RunningDoors();
  std::vector<parlance::StatusLine> match;
  for (const auto& d : doors) {
    if (target.empty() || d.node == target) match.push_back(d);
  }
  if (match.size() == 1) return Attach(match.front().socket);
  if (match.empty()) {
    std::fprintf(stderr, "parlance-console: no door is running%s%s\n", target.empty() ? "" : " on node ",
                 std::string(target).c_str());
    return 1;
  }
  std::fputs("parlance-console: several doors are running; name one by its socket:\n", stderr);
  for (const auto& d : match) std::fprintf(stderr, "  %s\n", DescribeDoor(d).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view cmd = argc > 1 ? argv[1] : "";
  if (cmd == "list" && argc == 2) return List();
  if (cmd == "attach" && argc <= 3) return AttachTo(argc == 3 ? argv[2] : "");
  if (cmd == "watch" && argc == 2) return Watch();
  if ((cmd == "--help" || cmd == "--version") && argc == 2) {
    if (cmd == "--help") {
      Usage(stdout);
      std::fputs("See parlance-console(1).\n", stdout);
    } else {
      std::fputs("parlance-console " PARLANCE_VERSION "\n", stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  Usage(stderr);
  return 2;
}
