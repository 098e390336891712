// A program running with its terminal on a pseudo-terminal that the test
// owns: keys typed into it, its screen read back through libvterm.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <termios.h>

#include "tests/e2e/pump.h"
#include "tests/e2e/vt_screen.h"

namespace e2e {

// An environment change: a value to set, or nullopt to remove the variable.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

struct ProcessOptions {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  // Applied in order over the test's own environment.
  std::vector<EnvChange> env;
  // Start from an empty environment instead of the test's, as a BBS that
  // hands a door only the variables it was configured with.
  bool clear_env = false;
  // Sees each piece of the program's output as it is read (a BBS passing
  // it on to its caller).
  std::function<void(std::string_view)> on_output;
  // A descriptor of ours the program inherits as its descriptor 3 (the way
  // a BBS hands a door the caller's socket); -1 for none.
  int pass_fd = -1;
  int rows = 25;
  int cols = 80;
  // Run as a job-control shell runs a job: in a process group of its own in
  // the terminal's foreground, under a session leader that waits for it.
  // Only then do stop signals stop it: the group of a session leader is
  // orphaned, and there the kernel drops them.
  bool as_job = false;
};

// Keys as an xterm sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kF10 = "\x1b[21~";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline std::string Alt(char letter) { return std::string("\x1b") + letter; }
}  // namespace keys

class PtyProcess : public Source {
 public:
  PtyProcess(Pump& pump, const ProcessOptions& options);
  ~PtyProcess() override;  // kills the program if it is still running

  void Type(std::string_view bytes);
  // A terminal nobody reads (a frozen SSH session, a hung emulator): what
  // the program writes stays in the pty until reading starts again.
  void StopReading(bool stop) { stopped_ = stop; }
  void Signal(int signal_number);
  const VtScreen& screen() const { return screen_; }
  // Everything the program wrote to its terminal.
  const std::string& output() const { return output_; }

  bool WaitFor(const std::function<bool(const VtScreen&)>& done, Duration timeout = kTimeout);
  bool WaitForText(std::string_view text, Duration timeout = kTimeout);
  // The exit code (128 + signal number when killed by a signal) once the
  // program has ended and all it wrote has been read; nullopt on timeout.
  std::optional<int> WaitForExit(Duration timeout = kTimeout);
  bool finished() const { return exit_code_.has_value() && master_ < 0; }
  std::optional<int> exit_code() const { return exit_code_; }
  pid_t pid() const { return program_pid_; }
  // The terminal's modes now.
  std::optional<termios> modes() const;
  // Bytes shown on the terminal by someone other than the program (a shell
  // while it is stopped), as far as the test's screen is concerned.
  void ShowOnScreen(std::string_view bytes) { screen_.Feed(bytes); }
  // The terminal's modes as the program left them, read once every holder
  // of the terminal had closed it.
  std::optional<termios> final_modes() const { return final_modes_; }
  // The screen and how the program stands, for failure messages.
  std::string Dump() const;

  void AddFds(std::vector<pollfd>& fds) override;
  void Handle(const pollfd& ready) override;

 private:
  void ReadMaster();
  void Reap();

  VtScreen screen_;
  std::string output_;
  int master_ = -1;
  bool stopped_ = false;
  int pidfd_ = -1;
  pid_t pid_ = -1;          // the child we wait for
  pid_t program_pid_ = -1;  // the program: the child, or the job it runs
  std::optional<int> exit_code_;
  std::optional<termios> final_modes_;
  std::function<void(std::string_view)> on_output_;
};

}  // namespace e2e
