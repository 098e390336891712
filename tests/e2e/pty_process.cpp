// Starting a program on a fresh pseudo-terminal and following it to its end.
#include "tests/e2e/pty_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Opens a pty, forks the program onto its slave side and follows it through two descriptors that
// the pump polls: the master for output and a pidfd for the child's end. Output goes to the
// transcript, the emulated screen and the optional callback, and the screen's replies are typed
// back as a terminal would send them. The two ends can come in either order, so a run is finished
// only when the exit code is known and the master is closed.
extern char** environ;

namespace e2e {
namespace {

std::vector<std::string> BuildEnvironment(const std::vector<EnvChange>& changes, bool clear) {
  std::vector<std::string> env;
  for (char** e = environ; !clear && *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& [name, value] : changes) {
    // An earlier entry of the same name goes first, so the last change wins. The test for '='
    // keeps a change to TERM from removing TERMINFO.
    std::erase_if(env, [&](const std::string& entry) {
      return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
             entry[name.size()] == '=';
    });
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

// The pointers lead into `strings`, which must outlive the result and stay unchanged. The null at
// the end is where execve stops.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

[[noreturn]] void ChildFail(const char* what) {
  const char* err = strerror(errno);
  (void)!write(2, what, strlen(what));
  (void)!write(2, ": ", 2);
  (void)!write(2, err, strlen(err));
  (void)!write(2, "\r\n", 2);
  _exit(127);
}

// In the child that leads the session: forks the job and, in the leader,
// reports its pid, waits for it and ends as it ended. Returns in the job.
void RunAsJob(int report) {
  const pid_t job = fork();
  if (job < 0) ChildFail("fork");
  if (job == 0) {
    setpgid(0, 0);
    // tcsetpgrp from a background group raises SIGTTOU, which would stop the job here. An ignored
    // signal stays ignored across execve, so the default is put back afterwards.
    signal(SIGTTOU, SIG_IGN);  // not yet in the foreground
    tcsetpgrp(0, getpid());
    signal(SIGTTOU, SIG_DFL);
    return;
  }
  // The terminal hangs up once the job has closed it, before this ends.
  signal(SIGHUP, SIG_IGN);
  (void)!write(report, &job, sizeof job);
  // Drops the leader's copies of the terminal, so that the job's own closing of it is what ends
  // the reading on the master.
  close_range(0, ~0U, 0);
  int status = 0;
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  // A job killed by SIGKILL gives 128 + 9 = 137, the same code Reap works out for a program
  // started without a leader.
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace

PtyProcess::PtyProcess(Pump& pump, const ProcessOptions& options)
    : Source(pump), screen_(options.rows, options.cols, true), on_output_(options.on_output) {
  std::vector<std::string> argv_strings{options.program};
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_strings = BuildEnvironment(options.env, options.clear_env);
  std::vector<char*> argv = CStrings(argv_strings);
  std::vector<char*> envp = CStrings(env_strings);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.cols);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);

  int report[2] = {-1, -1};  // the job's pid, from the session leader
  if (options.as_job && pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The pty becomes the program's controlling terminal, as a login's would.
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) ChildFail("TIOCSCTTY");
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    if (options.as_job) RunAsJob(report[1]);
    if (options.pass_fd >= 0) {
      dup2(options.pass_fd, 3);
      fcntl(3, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
    }
    close_range(options.pass_fd >= 0 ? 4 : 3, ~0U, 0);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) ChildFail("chdir");
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    ChildFail(argv[0]);
  }
  program_pid_ = pid_;
  if (options.as_job) {
    // Our write end has to go before the read: if the leader dies without reporting, the read then
    // returns 0 instead of blocking, and program_pid_ stays the child's.
    close(report[1]);
    pid_t job = -1;
    ssize_t n;
    while ((n = read(report[0], &job, sizeof job)) < 0 && errno == EINTR) {
    }
    if (n == ssize_t(sizeof job)) program_pid_ = job;
    close(report[0]);
  }
  // While this copy is open, the master cannot see that the program has closed its terminal.
  close(slave);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) throw std::runtime_error("pidfd_open failed");
  screen_.SetReplySink([this](std::string_view reply) { Type(reply); });
}

PtyProcess::~PtyProcess() {
  if (!exit_code_) {
    // Killing the leader would not by itself be sure to end the job, so each is killed by its own
    // pid. Only the leader is our child to wait for.
    if (program_pid_ != pid_) kill(program_pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
}

void PtyProcess::Type(std::string_view bytes) {
  if (master_ >= 0) WriteAll(master_, bytes);
}

void PtyProcess::Signal(int signal_number) {
  if (!exit_code_) kill(program_pid_, signal_number);
}

std::optional<termios> PtyProcess::modes() const {
  termios t{};
  if (master_ < 0 || tcgetattr(master_, &t) != 0) return std::nullopt;
  return t;
}

bool PtyProcess::WaitFor(const std::function<bool(const VtScreen&)>& done, Duration timeout) {
  return pump_.Until([&] { return done(screen_); }, timeout);
}

bool PtyProcess::WaitForText(std::string_view text, Duration timeout) {
  return WaitFor([&](const VtScreen& s) { return s.Contains(text); }, timeout);
}

std::optional<int> PtyProcess::WaitForExit(Duration timeout) {
  if (!pump_.Until([&] { return finished(); }, timeout)) return std::nullopt;
  return exit_code_;
}

std::string PtyProcess::Dump() const {
  std::string state = exit_code_ ? "exited with " + std::to_string(*exit_code_) : "still running";
  return "\n[" + state + "]" + screen_.Dump();
}

void PtyProcess::AddFds(std::vector<pollfd>& fds) {
  // A stopped reader leaves out the master but keeps the pidfd, so the exit code still arrives;
  // finished() stays false until reading resumes and reaches the end.
  if (master_ >= 0 && !stopped_) fds.push_back({master_, POLLIN, 0});
  if (pidfd_ >= 0) fds.push_back({pidfd_, POLLIN, 0});
}

void PtyProcess::Handle(const pollfd& ready) {
  if (ready.fd == master_) ReadMaster();
  if (ready.fd == pidfd_) Reap();
}

void PtyProcess::ReadMaster() {
  std::string got;
  bool open = ReadAvailable(master_, got);
  output_ += got;
  screen_.Feed(got);
  if (on_output_ && !got.empty()) on_output_(got);
  if (!open) {
    // EIO: every holder of the terminal has closed it, and all it wrote is read.
    termios modes{};
    if (tcgetattr(master_, &modes) == 0) final_modes_ = modes;
    close(master_);
    master_ = -1;
  }
}

void PtyProcess::Reap() {
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The pidfd of an ended process stays readable, so keeping it in the poll set would make each
  // later poll return at once.
  close(pidfd_);
  pidfd_ = -1;
}

}  // namespace e2e
