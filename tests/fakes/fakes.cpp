// Fakes of the platform services for unit tests.
#include "tests/fakes/fakes.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "util/text.h"

namespace parlance::testing {

LocalTime FakeClock::Now() {
  std::tm tm{};
  tm.tm_year = base.year - 1900;
  tm.tm_mon = base.month - 1;
  tm.tm_mday = base.day;
  tm.tm_hour = base.hour;
  tm.tm_min = base.minute;
  // Seconds may run past 59 here: a base of 21:07:00 with now_ms at 90000 gives 90, which timegm
  // turns into 21:08:30.
  tm.tm_sec = base.second + int(now_ms / 1000);
  timegm(&tm);  // normalises the fields
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

uint8_t FakeKeyboard::ReadKey() {
  // Extended() also queues a 0 before its scan code, so only KeyPressed() tells an empty queue
  // from an extended key.
  if (keys.empty()) return 0;
  uint8_t k = keys.front();
  keys.pop_front();
  return k;
}

uint8_t FakePort::Receive() {
  if (rx.empty()) return 0;
  uint8_t b = rx.front();
  rx.pop_front();
  return b;
}

std::unique_ptr<Port> FakePortFactory::Open(uint16_t port_number) {
  // Recorded before the failure check, so refused opens are listed too.
  opened.push_back(port_number);
  if (fail) return nullptr;
  auto p = std::make_unique<FakePort>();
  p->init_ok = !init_fails;
  p->init_problem = init_problem;
  // The caller owns the port; this pointer dangles once the caller destroys it.
  port = p.get();
  return p;
}

void FakeWaiter::Wait(WaitFor what, Keyboard& keyboard, Port& port, int timeout_ms) {
  ++waits;
  timeouts.push_back(timeout_ms);
  waited_for.push_back(what);
  auto pass_timeout = [&] {
    if (clock && timeout_ms > 0) clock->now_ms += timeout_ms;
  };
  if (!steps.empty()) {
    // Taken off the queue before it runs, so a step may itself queue more steps.
    auto step = std::move(steps.front());
    steps.pop_front();
    if (step) {
      step();
    } else {
      pass_timeout();
    }
    return;
  }
  if (clock && passes_time_until >= 0) {
    if ((what != WaitFor::kPort && keyboard.KeyPressed()) ||
        (what != WaitFor::kKeyboard && port.CharReady())) {
      // Counts waits in a row that pending input ended; a loop that never reads that input would
      // otherwise spin for ever, as the clock stands still.
      if (++at_once > 100000) throw std::runtime_error("FakeWaiter: waits on input it never reads");
      return;
    }
    at_once = 0;
    // A negative timeout has no end. From 500 with a timeout of 200 the end is 700: an event at
    // 600 runs with the clock at 600, while one at 900 stays queued.
    const int64_t end = timeout_ms >= 0 ? clock->now_ms + timeout_ms : INT64_MAX;
    if (!at.empty() && at.begin()->first <= end) {
      // The max keeps an overdue event from turning the clock back.
      clock->now_ms = std::max(clock->now_ms, at.begin()->first);
      while (!at.empty() && at.begin()->first <= clock->now_ms) {
        // Erased before it runs, so an event may schedule others; those already due run in this
        // same loop.
        auto happen = std::move(at.begin()->second);
        at.erase(at.begin());
        happen();
      }
      return;
    }
    if (end <= passes_time_until) {
      clock->now_ms = end;
      return;
    }
  }
  ++stalled;
  pass_timeout();
  if (what != WaitFor::kKeyboard) {
    if (auto* fake = dynamic_cast<FakePort*>(&port)) fake->carrier = false;
  }
  terminate = true;  // ends waits in local mode too
  if (stalled > 1000) throw std::runtime_error("FakeWaiter: code under test keeps waiting");
}

TestDoor::TestDoor()
    : ctx(Platform{clock, keyboard, display, speaker, waiter, ports, status}) {
  waiter.clock = &clock;
  ctx.platform.processes = &processes;
  auto p = std::make_unique<FakePort>();
  // Taken before the move, which leaves `p` null.
  port = p.get();
  ctx.SetPort(std::move(p));
}

int FakeProcessRunner::Run(const std::string& path, const std::vector<std::string>& args,
                           const ProgramTerminal& terminal) {
  // The relay is served only if the start succeeds and both a descriptor and a callback are given.
  const bool serve = start_error == 0 && terminal.service_fd >= 0 && terminal.serve;
  runs.push_back({path, args, terminal.fd, terminal.type, serve});
  if (start_error == 0 && on_run) on_run();
  if (serve) terminal.serve();
  return start_error;
}

bool FakeProcessRunner::ChangeDirectory(const std::string& dir) {
  chdirs.push_back(dir);
  return missing_dirs.count(dir) == 0;
}

std::optional<std::string> FakeProcessRunner::Environment(const std::string& name) {
  const auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

bool FakeProcessRunner::CreateSwapFile(const std::string& path) {
  // Only one swap file is held at a time; RemoveSwapFile() must clear it before another can be
  // created. Nothing is written to disk.
  if (create_fails || !swap_file.empty()) return false;
  swap_file = path;
  created.push_back(path);
  return true;
}

std::string TestDoor::Row(int y) const {
  std::string s;
  for (int x = 1; x <= kScreenCols; ++x) s += char(ctx.console.CharAt(x, y));
  return s;
}

TempDir::TempDir() {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/parlance-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
  old_cwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Leaves the directory before deleting it; the error_code overloads report failures without
  // throwing from a destructor.
  std::filesystem::current_path(old_cwd_, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream f(path_ + "/" + name, std::ios::binary);
  f << content;
}

std::string TempDir::Read(const std::string& name) const {
  // A missing file reads as an empty string; Exists() tells the two apart.
  std::ifstream f(path_ + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool TempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ + "/" + name);
}

void TempDir::MakeNotAFile(const std::string& name, NotAFile kind) const {
  const std::string path = path_ + "/" + name;
  switch (kind) {
    case NotAFile::Fifo:
      if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path);
      break;
    case NotAFile::Directory: std::filesystem::create_directory(path); break;
    case NotAFile::DeviceLink: std::filesystem::create_symlink("/dev/zero", path); break;
  }
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
  // Directory iteration has no set order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

const char* Describe(NotAFile kind) {
  switch (kind) {
    case NotAFile::Fifo: return "a FIFO";
    case NotAFile::Directory: return "a directory";
    case NotAFile::DeviceLink: return "a link to /dev/zero";
  }
  return "?";
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  // The signal for a write past the limit would end the test run.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit r{};
  ::getrlimit(RLIMIT_FSIZE, &r);
  old_limit_ = r.rlim_cur;
  // Only the soft limit drops; the hard limit stays, so the destructor can raise it again without
  // privileges.
  r.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &r) != 0) throw std::runtime_error("setrlimit");
}

FileSizeLimit::~FileSizeLimit() {
  rlimit r{};
  ::getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = old_limit_;
  ::setrlimit(RLIMIT_FSIZE, &r);
  // Restored after the limit, so no write can meet the old handler while the low limit holds.
  std::signal(SIGXFSZ, old_handler_);
}

WithoutPrivileges::WithoutPrivileges() {
  if (::geteuid() != 0) return;
  constexpr unsigned kNobody = 65534;
  gid_ = ::getegid();
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(std::size_t(std::max(count, 0)));
  if (count > 0 && ::getgroups(count, groups.data()) != count) throw std::runtime_error("getgroups");
  groups_.assign(groups.begin(), groups.end());
  // The user id goes last because changing groups needs root. Only effective ids change, so the
  // real user id still allows the way back.
  if (::setgroups(0, nullptr) != 0 || ::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)
    throw std::runtime_error("dropping privileges");
  dropped_ = true;
}

WithoutPrivileges::~WithoutPrivileges() {
  if (!dropped_) return;
  const std::vector<gid_t> groups(groups_.begin(), groups_.end());
  // Reverse order: root must be regained before the group calls can succeed. A failure aborts,
  // since later tests would run with the wrong ids.
  if (::seteuid(0) != 0 || ::setegid(gid_t(gid_)) != 0 || ::setgroups(groups.size(), groups.data()) != 0) std::abort();
}

}  // namespace parlance::testing
