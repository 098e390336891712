// The process runner on Linux. The child is set up between fork and exec
// with async-signal-safe calls only.
#include "posix/posix_process_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "posix/terminal_restore.h"

extern char** environ;

namespace parlance {
namespace {

constexpr int kHeldOff[] = {SIGINT, SIGQUIT, SIGTSTP};
constexpr std::size_t kStatusBound = 64 * 1024;
// Without a pidfd the relay looks for the child's end this often.
constexpr int kChildLookMs = 100;

// Between fork and exec: the terminal as standard I/O, nothing else of the
// door's open, every signal as the system leaves it. Reports a failure's
// errno through `report` (close-on-exec, so a good exec closes it).
[[noreturn]] void StartChild(const char* path, char* const* argv, char* const* envp, int terminal_fd,
                             bool own_session, int report) {
  if (terminal_fd >= 0) {
    for (int fd = 0; fd <= 2; ++fd) {
      if (fd != terminal_fd) dup2(terminal_fd, fd);
    }
    if (own_session) {
      setsid();
      ioctl(STDIN_FILENO, TIOCSCTTY, 0);
    }
  }
  if (report != 3) {
    dup2(report, 3);
    report = 3;
  }
  fcntl(report, F_SETFD, FD_CLOEXEC);
  if (close_range(4, ~0U, 0) != 0) {
    const long max = sysconf(_SC_OPEN_MAX);
    for (int fd = 4; fd < (max > 0 && max < 65536 ? max : 65536); ++fd) close(fd);
  }
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(path, argv, envp);
  const int err = errno;
  [[maybe_unused]] ssize_t n = write(report, &err, sizeof err);
  _exit(127);
}

// A shell with job control may leave another process group in the
// terminal's foreground; the door takes it back, or its next write would
// stop it.
void TakeForegroundBack(int terminal_fd, pid_t was) {
  if (terminal_fd < 0 || was != getpgrp() || tcgetpgrp(terminal_fd) == was) return;
  struct sigaction ignore{}, saved{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &saved);
  tcsetpgrp(terminal_fd, was);
  sigaction(SIGTTOU, &saved, nullptr);
}

// The door's environment, with TERM set to `type` when one is given.
std::vector<std::string> ProgramEnvironment(const std::string& type) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (type.empty() || std::strncmp(*e, "TERM=", 5) != 0) env.emplace_back(*e);
  }
  if (!type.empty()) env.push_back("TERM=" + type);
  return env;
}

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Whether the child has ended, leaving it to be waited for.
bool Exited(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Serves the relay while the child runs: the child's end is a pidfd to
// poll beside the relay's descriptor (or, on a kernel without pidfds, a
// look every so often).
void ServeUntilExit(pid_t pid, const ProgramTerminal& terminal) {
  if (terminal.service_fd < 0 || !terminal.serve) return;
  const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    pollfd fds[2] = {{terminal.service_fd, POLLIN, 0}, {pidfd, POLLIN, 0}};
    const int n = poll(fds, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? -1 : kChildLookMs);
    if (n < 0 && errno != EINTR) break;
    // What came before the end is served first.
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) terminal.serve();
    if (pidfd >= 0 ? (fds[1].revents & POLLIN) != 0 : Exited(pid)) break;
  }
  if (pidfd >= 0) close(pidfd);
}

}  // namespace

int PosixProcessRunner::Run(const std::string& path, const std::vector<std::string>& args,
                            const ProgramTerminal& terminal) {
  const int terminal_fd = terminal.fd;
  std::vector<char*> argv = Pointers(args);
  const std::vector<std::string> env = ProgramEnvironment(terminal.type);
  std::vector<char*> envp = Pointers(env);
  // A terminal of no session (a viewer's pseudo-terminal) is the program's
  // own; the door's terminal stays in the door's session.
  const bool own_session = terminal_fd >= 0 && tcgetsid(terminal_fd) < 0;

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  struct sigaction ignore{}, saved[std::size(kHeldOff)];
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < std::size(kHeldOff); ++i) sigaction(kHeldOff[i], &ignore, &saved[i]);

  const pid_t foreground = terminal_fd >= 0 ? tcgetpgrp(terminal_fd) : -1;
  const pid_t pid = fork();
  if (pid == 0) StartChild(path.c_str(), argv.data(), envp.data(), terminal_fd, own_session, report[1]);
  const int fork_error = pid < 0 ? errno : 0;
  close(report[1]);
  int exec_error = 0;
  if (pid > 0) {
    ssize_t n;
    do n = read(report[0], &exec_error, sizeof exec_error);
    while (n < 0 && errno == EINTR);
    if (n != ssize_t(sizeof exec_error)) exec_error = 0;
    if (exec_error == 0) ServeUntilExit(pid, terminal);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    TakeForegroundBack(terminal_fd, foreground);
  }
  close(report[0]);
  for (std::size_t i = 0; i < std::size(kHeldOff); ++i) sigaction(kHeldOff[i], &saved[i], nullptr);
  return fork_error ? fork_error : exec_error;
}

bool PosixProcessRunner::ChangeDirectory(const std::string& dir) { return chdir(dir.c_str()) == 0; }

std::optional<std::string> PosixProcessRunner::Environment(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

bool PosixProcessRunner::IsExecutable(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

int64_t PosixProcessRunner::FreeBytes(const std::string& dir) {
  struct statvfs vfs{};
  if (statvfs(dir.empty() ? "." : dir.c_str(), &vfs) != 0) return -1;
  return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
}

int64_t PosixProcessRunner::ImageBytes() {
  // A kernel file of a few hundred bytes; read directly, with a bound.
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string status(kStatusBound, '\0');
  std::size_t got = 0;
  while (got < status.size()) {
    const ssize_t n = read(fd, status.data() + got, status.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += std::size_t(n);
  }
  close(fd);
  status.resize(got);
  return DataBytesFromStatus(status);
}

bool PosixProcessRunner::CreateSwapFile(const std::string& path) {
  if (swap_fd_ >= 0) return false;
  SignalsHeld held;  // made and remembered for a fatal signal as one step
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  RemoveAtFatalSignal(DoorFile::kSwapFile, path);
  swap_fd_ = fd;
  swap_path_ = path;
  return true;
}

void PosixProcessRunner::RemoveSwapFile() {
  if (swap_fd_ < 0) return;
  ForgetAtFatalSignal(DoorFile::kSwapFile);
  close(swap_fd_);
  unlink(swap_path_.c_str());
  swap_fd_ = -1;
  swap_path_.clear();
}

int64_t DataBytesFromStatus(const std::string& status) {
  const std::string key = "VmData:";
  std::size_t at = status.find(key);
  if (at == std::string::npos) return 0;
  at += key.size();
  while (at < status.size() && (status[at] == ' ' || status[at] == '\t')) ++at;
  int64_t kb = 0;
  while (at < status.size() && status[at] >= '0' && status[at] <= '9') kb = kb * 10 + (status[at++] - '0');
  return kb * 1024;
}

}  // namespace parlance
