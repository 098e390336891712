// A door run headless as a BBS runs it, its caller on a pty line, paging:
// the fixture of the console tests, for parlance-console's clients (attach,
// watch, list, the web console) to answer.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {

inline constexpr std::string_view kPagingNotice = "You Are Being Paged";

// The doors' console folder lives under the test's folder.
std::vector<EnvChange> ConsoleEnv(const TempDir& dir);

// The door as a BBS runs it headless: a session of its own with no
// terminal, standard input and output on /dev/null, standard error kept in
// door.err, the caller on a serial line.
ProcessOptions HeadlessDoorOptions(const TempDir& dir, const CallerLine& caller, std::vector<EnvChange> env);

// parlance-console with these arguments, finding the doors of `dir`.
ProcessOptions ClientOptions(const TempDir& dir, std::vector<std::string> args);

// A headless door paging, its caller at the page.
struct HeadlessPage {
  explicit HeadlessPage(std::vector<EnvChange> env = {}, std::string reason = "Need help", bool page_now = true);
  void Page(const std::string& reason);
  std::string Socket() const { return socket.empty() ? dir.PathOf("run/parlance/node" + node + ".sock") : socket; }
  bool SocketThere() const;
  std::unique_ptr<PtyProcess> Client(std::vector<std::string> args, int cols = 80);

  Pump pump;
  TempDir dir;
  CallerLine caller{pump};
  std::optional<PtyProcess> door;
  bool at_prompt = false;
  bool paging = false;
  std::string node = "0";
  std::string socket;  // PARLANCE_CONSOLE's, when the door was given one
};

}  // namespace e2e
