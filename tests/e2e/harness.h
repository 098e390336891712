// The end-to-end harness: the real parlance binary on a pseudo-terminal in a
// scratch directory, with the caller on a second pty or a telnet socket.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/caller_line.h"
#include "tests/e2e/pty_process.h"
#include "tests/e2e/pump.h"
#include "tests/e2e/telnet_client.h"
#include "tests/e2e/vt_screen.h"

namespace parlance {
struct ConfigRecord;
}

namespace e2e {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes the bytes as they are (CR LF, NUL and all); creates folders on the way.
  void Write(std::string_view name, std::string_view bytes) const;
  std::optional<std::string> Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::string path_;
};

// The door as the BBS starts it: in `dir`, on an 80x25 xterm-256color
// terminal, with no sound, colour allowed, no port settings inherited
// from the test's own environment and the console's fallback folder in
// `dir`; `env` is applied on top. `pass_fd`
// becomes the door's descriptor 3.
ProcessOptions DoorOptions(const TempDir& dir, std::vector<std::string> args, std::vector<EnvChange> env = {},
                           int pass_fd = -1);
// The door's data size against the free space where it started: whether
// it should hold a swap file.
bool RoomForSwapFile(pid_t pid, const std::string& dir);

// The state letter of the process's /proc entry: 'S' blocked in the kernel
// (a poll, a sleep, a stalled write), 'T' stopped, '?' when unreadable.
char ProcessState(pid_t pid);
// The limit in ms of the poll() the process is blocked in, -1 for none;
// nothing when it is not blocked in one. A limit shows what it waits for
// (the rest of a key), where the text on its screens cannot.
std::optional<long long> PollTimeoutMs(pid_t pid);

class Door : public PtyProcess {
 public:
  Door(Pump& pump, const TempDir& dir, std::vector<std::string> args, std::vector<EnvChange> env = {},
       int pass_fd = -1);
};

// The text's lines split at CR LF; a last line without one is kept, and
// reported through `unterminated` when given.
std::vector<std::string> CrlfLines(std::string_view text, bool* unterminated = nullptr);

// The system log's date (DD-Mon-YY) for the local time now.
std::string LogDateNow();

// The local time so many minutes from now, as HH:MM.
std::string ClockIn(int minutes);
// Writes PARLANCE.CFG: the default configuration with this paging window.
void WritePagingConfig(const TempDir& dir, const std::string& start, const std::string& end);
// Writes PARLANCE.CFG for a test that pages: the default configuration,
// changed by `edit` when given, with a paging window from an hour ago to an
// hour ahead. The defaults' own window leaves out the day's last minute.
void WriteConfigWithinHours(const TempDir& dir, const std::function<void(parlance::ConfigRecord&)>& edit = {});

// Waits until the caller's `screen` shows the reason prompt: fails, with
// both screens, when the door ends first or the deadline passes.
::testing::AssertionResult ReachReasonPrompt(Pump& pump, const VtScreen& screen, const PtyProcess& door);

// An empty reason ends the page. Waits on `screen` for the farewell,
// answering the reason prompt with Enter through `type` (after calling
// `at_prompt`, when given, while the door waits there). True only when the
// prompt came, was answered, and the farewell followed.
bool PassReasonPrompt(Pump& pump, const VtScreen& screen, const std::function<void(std::string_view)>& type,
                      const std::function<void()>& at_prompt = {}, Duration timeout = kTimeout);

// What a run on the default configuration is told in the day's last minute:
// the defaults' window ends at the first second of 23:59.
inline constexpr std::string_view kDefaultHoursRefusal =
    "Paging Hours Are From 00:00 To 23:59.  Try Again Between Those Times";

// PassReasonPrompt for a test that keeps the default configuration on
// purpose: the farewell follows either the answered prompt or, in the day's
// last minute, the defaults' refusal; `refused`, when given, says which.
// False when it followed neither or never came.
bool PassOnDefaultHours(Pump& pump, const VtScreen& screen, const std::function<void(std::string_view)>& type,
                        bool* refused = nullptr);

// A program started from a script: no terminal on any descriptor and no
// controlling terminal to open, standard input /dev/null, in `dir`, with no
// sound and `env` applied. Its exit code (128 + signal) and what it wrote.
struct Detached {
  int code = -1;
  std::string out, err;
};
Detached RunDetached(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& program = PARLANCE_BINARY, const std::vector<EnvChange>& env = {});

inline constexpr std::string_view kReasonPrompt = "Reason For Chatting?";
inline constexpr std::string_view kFarewell = "Returning You To The BBS...";

}  // namespace e2e
