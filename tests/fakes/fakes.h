// Fakes of every platform service, and a door built on them, for unit tests.
// Nothing here sleeps or touches a terminal, a device or a socket.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"

namespace parlance::testing {

// Local time that tests set; Sleep advances it, so no test waits.
class FakeClock : public Clock {
 public:
  LocalTime Now() override;
  void Sleep(unsigned ms) override { now_ms += ms; slept_ms += ms; }
  int64_t MonotonicMs() override { return now_ms; }
  void Set(const LocalTime& t) { base = t; now_ms = 0; }
  LocalTime base{1992, 3, 14, 21, 7, 0};
  int64_t now_ms = 0;
  int64_t slept_ms = 0;
};

class FakeKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return !keys.empty(); }
  uint8_t ReadKey() override;
  int Fd() const override { return -1; }
  void Type(std::string_view s) { for (char c : s) keys.push_back(uint8_t(c)); }
  void Extended(uint8_t scan) { keys.push_back(0); keys.push_back(scan); }
  std::deque<uint8_t> keys;
};

// Scripted received bytes, a carrier the test switches, and a record of
// everything transmitted and every DTR change.
class FakePort : public Port {
 public:
  bool Init() override { ++inits; return init_ok; }
  std::string InitProblem() const override { return init_problem; }
  void Deinit() override { ++deinits; }
  void SetBaud(uint16_t baud) override { bauds.push_back(baud); }
  void Transmit(std::string_view bytes) override {
    sent.append(bytes);
    ++transmits;
    if (on_transmit) on_transmit();
  }
  bool CharReady() override { return !rx.empty(); }
  uint8_t Receive() override;
  bool Carrier() override { ++carrier_queries; return carrier; }
  void SetDtr(bool raise) override { dtr.push_back(raise); }
  void FlushOutput() override { ++flushes; }
  void PurgeOutput() override { ++purges; }
  int Fd() const override { return -1; }
  bool NeedsCarrierPolling() const override { return true; }
  std::size_t RunBytes() const override { return run_bytes; }
  bool Behind() const override { return behind; }
  int StallLeftMs() const override { return stall_left_ms; }
  void SetBlockedWriteHook(std::function<void()> hook) override { blocked_write = std::move(hook); }
  void Feed(std::string_view s) { for (char c : s) rx.push_back(uint8_t(c)); }

  bool init_ok = true;
  std::string init_problem;             // what InitProblem() reports
  bool carrier = true;
  std::size_t run_bytes = 0;            // what RunBytes() reports
  bool behind = false;                  // what Behind() reports
  int stall_left_ms = -1;               // what StallLeftMs() reports
  std::function<void()> on_transmit;    // runs after each Transmit (a key arriving mid-run)
  std::function<void()> blocked_write;  // what the door runs when a write would block
  std::deque<uint8_t> rx;
  std::string sent;
  std::vector<bool> dtr;
  std::vector<uint16_t> bauds;
  int inits = 0, deinits = 0, flushes = 0, purges = 0, transmits = 0, carrier_queries = 0;
};

// Hands out one FakePort (owned by the test through `port`).
class FakePortFactory : public PortFactory {
 public:
  std::unique_ptr<Port> Open(uint16_t port_number) override;
  std::unique_ptr<Port> OpenNamed(uint16_t port_number, std::string_view named_line) override {
    named_lines.emplace_back(named_line);
    return Open(port_number);
  }
  std::string NameLine(std::string_view line) override {
    if (line == "bad") return "not a line the door knows";
    command_line = line;
    if (on_name_line) on_name_line();
    return {};
  }
  std::string LineSetFor(uint16_t) const override {
    return command_line.empty() ? env_line : "--line=" + command_line;
  }
  std::string OpenProblem() const override { return open_problem; }
  FakePort* port = nullptr;          // the port handed out last
  std::vector<std::string> named_lines;  // what OpenNamed was given
  std::string command_line;          // what NameLine was told ("bad" is refused)
  std::string env_line;              // LineSetFor without one: "PARLANCE_COM1=..."
  std::function<void()> on_name_line;
  std::vector<uint16_t> opened;      // port numbers asked for
  bool fail = false;                 // Open returns nullptr
  std::string open_problem;          // what OpenProblem() reports
  bool init_fails = false;           // the ports handed out fail Init
  std::string init_problem;          // and report this as why
};

class FakeDisplay : public Display {
 public:
  void Begin() override { active = true; ++begins; }
  void BeginFullScreen() override { Begin(); full_screen = true; }
  void End() override { active = false; ++ends; }
  bool Active() const override { return active; }
  void Present(Console& console) override { ++presents; bells += console.TakeBells(); }
  void PrintLine(std::string_view cp437) override { lines.emplace_back(cp437); }
  void Beep() override { ++beeps; }
  bool Headless() override { return active && headless; }
  void PrintError(std::string_view text) override { errors.emplace_back(text); }
  int Suspend() override { ++suspends; return suspend_fd; }
  void Resume() override { ++resumes; }
  int LentServiceFd() const override { return lent_service_fd; }
  void ServeLent() override { ++served; }
  std::string LentTerminalType() const override { return lent_type; }
  int PendingOutputFd() const override { return pending_fd; }
  void SendPending() override {
    ++sends;
    pending_fd = -1;  // all of it taken
  }
  bool active = false;
  int pending_fd = -1;                // a picture waits for room on it
  int sends = 0;
  bool full_screen = false;           // the last session began as a full-screen one
  int lent_service_fd = -1;           // a relay to serve while a program runs
  std::string lent_type;
  int served = 0;
  int suspends = 0, resumes = 0;
  int suspend_fd = 1;                 // -1: no terminal to lend
  bool headless = false;              // Begin finds no terminal
  std::vector<std::string> errors;
  int begins = 0, ends = 0, presents = 0, bells = 0, beeps = 0;
  std::vector<std::string> lines;
};

// Records every tone with the fake clock's time, so tunes can be checked.
class FakeSpeaker : public Speaker {
 public:
  explicit FakeSpeaker(FakeClock& clock) : clock_(clock) {}
  struct Event { int64_t at_ms; unsigned hz; };  // hz 0: tone stopped
  void Tone(unsigned hz) override { if (hz > kSilentMaxHz) events.push_back({clock_.now_ms, hz}); }
  void NoTone() override { events.push_back({clock_.now_ms, 0}); }
  std::vector<Event> events;
 private:
  FakeClock& clock_;
};

// Each wait runs the next scripted step (typing a key, feeding the port,
// dropping the carrier). An empty step (kTimesOut) is a wait that nothing
// ends early: the fake clock moves on by its timeout. With no steps left a
// wait means the code under test would block until its timeout or for ever:
// the clock moves on by the timeout (when it has one), the carrier of the
// port waited on is dropped, a termination is requested, and `stalled`
// counts it, so loops end and the test can assert on it.
//
// A waiter that lets time pass (`passes_time_until` set, and a clock) stands
// for a door whose waits are its timing: with no step left, input already
// waiting on a source waited on ends a wait at once; otherwise the clock
// runs on to the first of what is due `at` (which then happens) and the
// timeout's end, as long as that is no later than `passes_time_until`.
class FakeWaiter : public Waiter {
 public:
  void Wait(WaitFor what, Keyboard& keyboard, Port& port, int timeout_ms) override;
  bool TerminationRequested() override { return terminate; }
  // What each wait says it saw: everything, unless a step sets it.
  Woken LastWoken() const override { return woken; }
  static inline const std::function<void()> kTimesOut{};
  FakeClock* clock = nullptr;  // moved on by waits that time out
  std::deque<std::function<void()>> steps;
  // What happens at a time of the fake clock (a key 100 ms into a tone).
  std::multimap<int64_t, std::function<void()>> at;
  int64_t passes_time_until = -1;  // -1: no time passes without a step
  bool terminate = false;
  int waits = 0;
  int stalled = 0;
  std::vector<int> timeouts;
  std::vector<WaitFor> waited_for;
  Woken woken;
 private:
  int at_once = 0;  // waits in a row that input ended at once
};

// Records what the door said it was doing, and hands out the notes a test
// queues.
class FakeDoorStatus : public DoorStatus {
 public:
  void Start(uint16_t node_number, std::string_view user_name) override {
    node = node_number;
    user = std::string(user_name);
    ++starts;
  }
  void Set(Activity activity, std::string_view reason) override { sets.push_back({activity, std::string(reason)}); }
  std::vector<std::string> TakeNotes() override { return std::exchange(notes, {}); }
  struct Entry {
    Activity activity;
    std::string reason;
    bool operator==(const Entry&) const = default;
  };
  uint16_t node = 0;
  std::string user;
  int starts = 0;
  std::vector<Entry> sets;
  std::vector<std::string> notes;
};

// Records each program run; `on_run` stands for what it does meanwhile (the
// operator's shell changing directory, say) and `start_error` for a start
// that fails.
class FakeProcessRunner : public ProcessRunner {
 public:
  struct RunCall { std::string path; std::vector<std::string> args; int terminal_fd; std::string type; bool served; };
  // Serves the relay once, as a program that runs a moment would need.
  int Run(const std::string& path, const std::vector<std::string>& args,
          const ProgramTerminal& terminal) override;
  bool ChangeDirectory(const std::string& dir) override;
  std::optional<std::string> Environment(const std::string& name) override;
  bool IsExecutable(const std::string& path) override { return executables.count(path) > 0; }
  int64_t FreeBytes(const std::string& dir) override { free_asked.push_back(dir); return free_bytes; }
  int64_t ImageBytes() override { return image_bytes; }
  bool CreateSwapFile(const std::string& path) override;
  void RemoveSwapFile() override { if (!swap_file.empty()) removed.push_back(swap_file); swap_file.clear(); }
  std::vector<RunCall> runs;
  std::function<void()> on_run;
  int start_error = 0;
  std::map<std::string, std::string> env;
  std::set<std::string> executables;
  std::set<std::string> missing_dirs;   // ChangeDirectory fails for these
  std::vector<std::string> chdirs;
  int64_t free_bytes = 0, image_bytes = 0;
  std::vector<std::string> free_asked;
  bool create_fails = false;
  std::string swap_file;                // the one held, empty for none
  std::vector<std::string> created, removed;
};

// A whole door on fakes: `ctx` is ready, with a FakePort installed as its
// port (as if FossilInit had run) unless the test replaces it.
struct TestDoor {
  TestDoor();
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeDisplay display;
  FakeSpeaker speaker{clock};
  FakeWaiter waiter;
  FakePortFactory ports;
  FakeDoorStatus status;
  FakeProcessRunner processes;
  FakePort* port;  // owned by ctx
  DoorContext ctx;
  // Shorthands for the caller's terminal.
  void Plain() { ctx.caller.AnsiMode = false; ctx.caller.AvatarMode = false; }
  void Ansi() { ctx.caller.AnsiMode = true; ctx.caller.AvatarMode = false; }
  void Avatar() { ctx.caller.AnsiMode = true; ctx.caller.AvatarMode = true; }
  // Row y of the local screen as text (80 characters).
  std::string Row(int y) const;
};

// What may stand under a file's name besides an ordinary file: a FIFO
// nobody writes to, a directory, a link to a device without end.
enum class NotAFile { Fifo, Directory, DeviceLink };
inline constexpr NotAFile kNotFiles[] = {NotAFile::Fifo, NotAFile::Directory, NotAFile::DeviceLink};
const char* Describe(NotAFile kind);

// While it lives, no file this process writes may grow past `bytes`: a write
// beyond fails as on a full disk, for root too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
 private:
  uint64_t old_limit_;
  void (*old_handler_)(int);
};

// While it lives, files are reached with an ordinary user's rights, for
// root too (then with nobody's effective ids and no other groups), so a
// file's or a folder's mode bits hold.
class WithoutPrivileges {
 public:
  WithoutPrivileges();
  ~WithoutPrivileges();
  WithoutPrivileges(const WithoutPrivileges&) = delete;
  WithoutPrivileges& operator=(const WithoutPrivileges&) = delete;
 private:
  bool dropped_ = false;
  std::vector<unsigned> groups_;
  unsigned gid_ = 0;
};

// A temporary directory that is the current directory while it lives.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Puts the kind of non-file under the name.
  void MakeNotAFile(const std::string& name, NotAFile kind) const;
  // The names in the directory, sorted.
  std::vector<std::string> Names() const;
 private:
  std::string path_;
  std::string old_cwd_;
};

}  // namespace parlance::testing
