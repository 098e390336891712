// Scratch directories, the door's start-up settings and small helpers shared
// by the end-to-end tests.
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/statvfs.h>

#include "core/config.h"

namespace e2e {

namespace fs = std::filesystem;

// mkdtemp replaces the X's in place, so the template has to be a writable string, and path_ takes
// it only once the directory exists. An empty TMPDIR counts as unset.
TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/parlance-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// Creates the parent folders first, so a name such as "a/b.txt" works, and replaces what the file
// held before.
void TempDir::Write(std::string_view name, std::string_view bytes) const {
  fs::path p = PathOf(name);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives nullopt, while an empty one gives an empty string, so tests
// can tell the two apart.
std::optional<std::string> TempDir::Read(std::string_view name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(std::string_view name) const { return fs::exists(PathOf(name)); }

ProcessOptions DoorOptions(const TempDir& dir, std::vector<std::string> args, std::vector<EnvChange> env,
                           int pass_fd) {
  ProcessOptions o;
  o.pass_fd = pass_fd;
  o.program = PARLANCE_BINARY;
  o.args = std::move(args);
  o.cwd = dir.path();
  o.env = {{"TERM", "xterm-256color"}, {"PARLANCE_SOUND", "none"}, {"NO_COLOR", std::nullopt},
           {"COLUMNS", std::nullopt},  {"LINES", std::nullopt}};
  for (int n = 1; n <= 9; ++n) o.env.emplace_back("PARLANCE_COM" + std::to_string(n), std::nullopt);
  // Nor the node or console socket a sysop running the tests may have set.
  o.env.emplace_back("PARLANCE_NODE", std::nullopt);
  o.env.emplace_back("PARLANCE_CONSOLE", std::nullopt);
  // A door without XDG_RUNTIME_DIR keeps its socket in the test's folder,
  // out of the way of the doors running on the machine.
  o.env.emplace_back("PARLANCE_TMPDIR", dir.path());
  // The test's own changes go in last because they may name a variable already listed above: a
  // test that sets PARLANCE_COM1 needs its value to come after the removal added by the loop.
  o.env.insert(o.env.end(), env.begin(), env.end());
  return o;
}

// The door's data size against the free space where it started: whether
// it should hold a swap file.
bool RoomForSwapFile(pid_t pid, const std::string& dir) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // Stays -1 when the process is gone or has no VmData line, which makes the answer false.
  long long kb = -1;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmData:", 0) == 0) kb = std::atoll(line.c_str() + 7);
  }
  struct statvfs vfs{};
  if (kb < 0 || statvfs(dir.c_str(), &vfs) != 0) return false;
  // Both sides are in bytes: a VmData of 2048 kB asks for more than 2097152 bytes free to ordinary
  // users.
  return (long long)vfs.f_bavail * (long long)vfs.f_frsize > kb * 1024;
}

Door::Door(Pump& pump, const TempDir& dir, std::vector<std::string> args, std::vector<EnvChange> env,
           int pass_fd)
    : PtyProcess(pump, DoorOptions(dir, std::move(args), std::move(env), pass_fd)) {}

// Only the pair CR LF ends a line; a lone CR or LF stays in the text. "a\r\nb" gives "a" and "b"
// with `unterminated` true, "a\r\n" gives just "a" with it false, and empty text gives no lines
// and false.
std::vector<std::string> CrlfLines(std::string_view text, bool* unterminated) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      if (unterminated) *unterminated = true;
      return lines;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  if (unterminated) *unterminated = false;
  return lines;
}

std::string LogDateNow() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  // tm_year counts from 1900, so 125 gives "25". The month comes from the table above, which keeps
  // it English in any locale.
  snprintf(buf, sizeof buf, "%02d-%s-%02d", tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year % 100);
  return buf;
}

// Local time moved by `minutes`, which may be negative. It wraps at midnight: 60 minutes after
// 23:30 is "00:30".
std::string ClockIn(int minutes) {
  std::time_t t = std::time(nullptr) + std::time_t(minutes) * 60;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buf;
}

namespace {

void WriteConfig(const TempDir& dir, const std::function<void(parlance::ConfigRecord&)>& edit) {
  parlance::ConfigRecord cfg;
  parlance::SetConfigDefaults(cfg);
  edit(cfg);
  const auto bytes = parlance::SerializeConfig(cfg);
  dir.Write("PARLANCE.CFG", std::string(bytes.begin(), bytes.end()));
}

// Runs the page to the farewell, answering the reason prompt with Enter if
// it comes; `answered` says whether it did.
bool ReachFarewell(Pump& pump, const VtScreen& screen, const std::function<void(std::string_view)>& type,
                   const std::function<void()>& at_prompt, Duration timeout, bool& answered) {
  answered = false;
  // The condition is tested again and again while the prompt is still on the screen, so `answered`
  // keeps Enter from being typed twice. at_prompt runs before the key, while the door still waits.
  return pump.Until(
      [&] {
        if (!answered && screen.Contains(kReasonPrompt)) {
          if (at_prompt) at_prompt();
          type(keys::kEnter);
          answered = true;
        }
        return screen.Contains(kFarewell);
      },
      timeout);
}

}  // namespace

void WritePagingConfig(const TempDir& dir, const std::string& start, const std::string& end) {
  WriteConfig(dir, [&](parlance::ConfigRecord& cfg) {
    cfg.PageStart = start;
    cfg.PageEnd = end;
  });
}

void WriteConfigWithinHours(const TempDir& dir, const std::function<void(parlance::ConfigRecord&)>& edit) {
  WriteConfig(dir, [&](parlance::ConfigRecord& cfg) {
    cfg.PageStart = ClockIn(-60);
    cfg.PageEnd = ClockIn(60);
    // Runs after the hours are set, so a test can override them too.
    if (edit) edit(cfg);
  });
}

::testing::AssertionResult ReachReasonPrompt(Pump& pump, const VtScreen& screen, const PtyProcess& door) {
  const auto asked = [&] { return screen.Contains(kReasonPrompt); };
  // Also stops when the door ends, so a door that dies early fails at once instead of using up the
  // timeout. The screen is then checked again, since the prompt counts even if the door has
  // finished.
  pump.Until([&] { return asked() || door.finished(); });
  if (asked()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no reason prompt\n" << screen.Dump() << door.Dump();
}

bool PassReasonPrompt(Pump& pump, const VtScreen& screen, const std::function<void(std::string_view)>& type,
                      const std::function<void()>& at_prompt, Duration timeout) {
  bool answered = false;
  // A farewell reached without the prompt is a failure here, unlike in PassOnDefaultHours.
  return ReachFarewell(pump, screen, type, at_prompt, timeout, answered) && answered;
}

// The default hours may exclude the present time, so a run without the prompt also passes,
// provided the refusal is on the screen. `refused` is left untouched when the farewell never
// comes.
bool PassOnDefaultHours(Pump& pump, const VtScreen& screen, const std::function<void(std::string_view)>& type,
                        bool* refused) {
  bool answered = false;
  if (!ReachFarewell(pump, screen, type, {}, kTimeout, answered)) return false;
  if (refused) *refused = !answered;
  return answered || screen.Contains(kDefaultHoursRefusal);
}

Detached RunDetached(const TempDir& dir, const std::vector<std::string>& args, const std::string& program,
                     const std::vector<EnvChange>& env) {
  int out[2], err[2];
  Detached r;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal, so the program cannot reach the tester's through
    // /dev/tty.
    setsid();
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    // The pipes are close-on-exec, but the copies dup2 makes are not, so they survive execv.
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Nothing else of the test's (or of whatever runs the tests) is handed on.
    close_range(3, ~0U, 0);
    // Exit codes 120 and 121 tell a failed chdir from a failed execv. _exit skips the exit
    // handlers and buffered output inherited from the test process.
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("PARLANCE_SOUND", "none", 1);
    // Applied after the sound default, so `env` can replace or remove it.
    for (const auto& [name, value] : env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    execv(program.c_str(), argv.data());
    _exit(121);
  }
  // While the parent held these write ends, the reads below would never see end of file.
  close(out[1]);
  close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  while (open_fds > 0) {
    // The deadline covers the whole run: each poll gets only the time left, so a program that
    // keeps printing cannot extend it.
    const auto left = std::chrono::duration_cast<Duration>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(fds, 2, int(left.count())) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      if (!ReadAvailable(fds[i].fd, *sinks[i])) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can still be waited for.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  if (open_fds > 0) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // A signal is reported as shells do it: SIGKILL, number 9, gives 137.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  return r;
}


char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or ")", so the last one is
  // sought: in "42 (a) b) S 1" the state is S, two characters on.
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// Gives -1 for a wait without limit, and nullopt when the process is not in poll or ppoll or
// cannot be read. A running process shows a word instead of a number, which fails the parse.
std::optional<long long> PollTimeoutMs(pid_t pid) {
  // "number arg1 ... arg6 sp pc" while blocked in a system call.
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long long number = -1;
  std::string arg[3];
  if (!(in >> number >> arg[0] >> arg[1] >> arg[2])) return std::nullopt;
  const unsigned long long third = std::strtoull(arg[2].c_str(), nullptr, 16);
#ifdef SYS_poll
  // poll takes milliseconds as an int in its third argument: 0x5dc is 1500, and 0xffffffff becomes
  // negative, meaning no limit.
  if (number == SYS_poll) return static_cast<int>(third) < 0 ? -1 : static_cast<long long>(third);
#endif
  if (number != SYS_ppoll) return std::nullopt;
  // For ppoll the third argument is a pointer to a timespec, and null means no limit.
  if (third == 0) return -1;
  timespec limit{};
  std::ifstream mem("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
  // The pointer is valid only in the other process's address space, so the timespec is read
  // through its mem file at that offset.
  mem.seekg(static_cast<std::streamoff>(third));
  if (!mem.read(reinterpret_cast<char*>(&limit), sizeof limit)) return std::nullopt;
  // 1 s and 500000000 ns give 1500; fractions of a millisecond are dropped.
  return static_cast<long long>(limit.tv_sec) * 1000 + limit.tv_nsec / 1000000;
}

}  // namespace e2e
