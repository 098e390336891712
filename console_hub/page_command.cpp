// Page command: word splitting and a double fork whose grandchild reports a
// failed exec through a close-on-exec pipe.
#include "console_hub/page_command.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

namespace parlance {

// Turns a command line into words and starts a program from a word list without waiting for it to
// finish. The splitter makes one pass, tracking the open quote and whether a word has begun, so ""
// yields an empty word while a run of blanks yields none. The launcher forks twice, so the
// short-lived first child can be reaped at once, then reads a pipe that carries errno from a
// failed exec.
std::vector<std::string> SplitCommandWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'' || c == '"') quote = c;
    else if (c == '\\' && i + 1 < line.size()) word += line[++i];
    else word += c;
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::optional<std::string> StartDetached(const std::vector<std::string>& argv,
                                         const std::vector<std::pair<std::string, std::string>>& env) {
  if (argv.empty()) return "the command is empty";
  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    bool replaced = false;
    // The '=' must follow the name directly: an override of PA leaves PATH=/bin alone, because the
    // character after the prefix is T.
    for (const auto& kv : env) replaced = replaced || (entry.starts_with(kv.first) && entry.size() > kv.first.size() &&
                                                        entry[kv.first.size()] == '=');
    if (!replaced) env_strings.emplace_back(entry);
  }
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only once env_strings is full, since growing it could move the strings and
  // leave these dangling.
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return std::string("cannot start it: ") + strerror(errno);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    // A session of its own: the BBS's hang-up signals are not its business.
    setsid();
    // The grandchild does not lead the session, so opening a terminal cannot give it a controlling
    // one.
    if (fork() != 0) _exit(0);
    // A blocked mask and ignored signals survive exec, so both are reset here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    // The caller's line and the console's sockets stay with the door.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execvpe(args[0], args.data(), envp.data());
    const int e = errno;
    [[maybe_unused]] ssize_t n = write(report[1], &e, sizeof e);
    _exit(127);
  }
  // While this copy of the write end stayed open, the read below would never see end of file after
  // a successful exec.
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return std::string("cannot start it: ") + strerror(errno);
  }
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  int e = 0;
  ssize_t n;
  while ((n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == ssize_t(sizeof e)) return argv[0] + ": " + strerror(e);
  return std::nullopt;
}

}  // namespace parlance
