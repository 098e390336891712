// The headless paging door of the console tests.
#include "tests/e2e/headless_page.h"

#include <sys/stat.h>

namespace e2e {

// Starts a door with no terminal and the console clients that talk to it. Both option builders
// append ConsoleEnv's entry last, so door and client share one runtime folder whatever else their
// environment sets. The fixture writes the configuration, the tune and that folder before it
// starts the door, then follows the caller's line to the reason prompt and on to the page.
std::vector<EnvChange> ConsoleEnv(const TempDir& dir) { return {{"XDG_RUNTIME_DIR", dir.PathOf("run")}}; }

ProcessOptions HeadlessDoorOptions(const TempDir& dir, const CallerLine& caller, std::vector<EnvChange> env) {
  env.emplace_back("PARLANCE_COM1", caller.path());
  for (auto& e : ConsoleEnv(dir)) env.push_back(e);
  ProcessOptions o = DoorOptions(dir, {}, env);
  // The shell writes its own pid and then execs, so door.pid names the door itself. $0 is the word
  // after the script, o.program, and "$@" the switches behind it. setsid starts as a session
  // leader and so has to fork; -w keeps it waiting and hands on the door's exit code.
  std::vector<std::string> sh = {"-w", "/bin/sh", "-c", "echo $$ >door.pid; exec \"$0\" \"$@\" </dev/null >/dev/null 2>door.err", o.program,
                                 "/P1", "/NJohn", "Smith!", "/A1", "/S1200"};
  o.program = "/usr/bin/setsid";
  o.args = std::move(sh);
  return o;
}

ProcessOptions ClientOptions(const TempDir& dir, std::vector<std::string> args) {
  ProcessOptions o;
  o.program = PARLANCE_CONSOLE_BINARY;
  o.args = std::move(args);
  o.cwd = dir.path();
  o.env = {{"TERM", "xterm-256color"}, {"PARLANCE_CONSOLE", std::nullopt}, {"PARLANCE_TMPDIR", dir.path()}};
  for (auto& e : ConsoleEnv(dir)) o.env.push_back(e);
  return o;
}

HeadlessPage::HeadlessPage(std::vector<EnvChange> env, std::string reason, bool page_now) {
  WriteConfigWithinHours(dir);
  // Half a minute of quiet tune: the page outlasts every step of a test.
  std::string tune;
  for (int i = 0; i < 150; ++i) tune += "WAIT 20\r\n";
  dir.Write("page.ra", tune);
  mkdir(dir.PathOf("run").c_str(), 0700);  // as the login's runtime folder is
  // Must come before env is moved into the door's options. An entry that removes its variable
  // leaves the default.
  for (const auto& e : env) {
    if (e.first == "PARLANCE_NODE" && e.second) node = *e.second;
    if (e.first == "PARLANCE_CONSOLE" && e.second) socket = *e.second;
  }
  door.emplace(pump, HeadlessDoorOptions(dir, caller, std::move(env)));
  at_prompt = caller.WaitForText(kReasonPrompt);
  if (at_prompt && page_now) Page(reason);
}

void HeadlessPage::Page(const std::string& reason) {
  caller.Type(reason + "\r");
  paging = caller.WaitForText("Paging The System Operator");
}

bool HeadlessPage::SocketThere() const {
  struct stat st{};
  return lstat(Socket().c_str(), &st) == 0;
}

std::unique_ptr<PtyProcess> HeadlessPage::Client(std::vector<std::string> args, int cols) {
  ProcessOptions o = ClientOptions(dir, std::move(args));
  o.cols = cols;
  return std::make_unique<PtyProcess>(pump, o);
}

}  // namespace e2e
