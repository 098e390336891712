// PollWaiter: signal handlers with a self-pipe, and the one blocking poll().
#include "posix/poll_waiter.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/keyboard.h"
#include "platform/port.h"
#include "posix/terminal_restore.h"

namespace parlance {
namespace {

enum class Kind { kNone, kTerminate, kDrop, kFatal, kStop };

// Fatal: the crash signals, and every other one whose default action ends
// the process (a log outgrowing the BBS's file-size limit raises SIGXFSZ).
Kind KindOf(int sig) {
  switch (sig) {
    case SIGTERM: case SIGHUP: case SIGQUIT:
      return Kind::kTerminate;
    case SIGINT: case SIGPIPE:
    // A new terminal size ends a wait, and the next picture asks for the
    // size; the terminal library, finding this handler, adds none.
    case SIGWINCH:
      return Kind::kDrop;
    case SIGTSTP:
      return Kind::kStop;
    case SIGSEGV: case SIGBUS: case SIGABRT: case SIGFPE: case SIGILL: case SIGSYS: case SIGTRAP:
    case SIGUSR1: case SIGUSR2: case SIGALRM: case SIGXFSZ: case SIGXCPU: case SIGVTALRM:
    case SIGPROF: case SIGIO:
#ifdef SIGPWR
    case SIGPWR:
#endif
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
      return Kind::kFatal;
    default:
      return sig >= SIGRTMIN && sig <= SIGRTMAX ? Kind::kFatal : Kind::kNone;
  }
}

// What the handlers can reach; set up by PollWaiter before they are installed.
volatile sig_atomic_t g_terminate = 0;
volatile sig_atomic_t g_wake_fd = -1;
volatile sig_atomic_t g_termination_fd = -1;
volatile sig_atomic_t g_resumed_fd = -1;
struct sigaction g_previous[NSIG];
bool g_installed[NSIG];

// One byte, never read: the pipe stays readable for the rest of the run.
void OnTerminate(int) {
  const int saved_errno = errno;
  if (!g_terminate && g_wake_fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_wake_fd, &byte, 1);
  }
  g_terminate = 1;
  errno = saved_errno;
}

// A caught signal, unlike an ignored one, is reset for the programs the
// operator's shell runs.
void OnDropped(int) {}

// Hands the terminal back and removes the door's own files, then lets the
// signal do what it would have done.
void OnFatal(int sig) {
  RestoreTerminalNow();
  RemoveDoorFilesNow();
  sigaction(sig, &g_previous[sig], nullptr);
  raise(sig);
}

// Ctrl-Z is a key on the raw terminal, so this comes from outside (kill
// -TSTP). The terminal is handed back for the time the door is stopped and
// taken again when it goes on; the next Present draws the whole screen, and
// a byte on the resume pipe makes sure one comes. Being ours, this handler
// also keeps the terminal library from installing its own, which it would
// set aside and back around every screen update.
void OnStop(int sig) {
  const int saved_errno = errno;
  const bool had_terminal = HandTerminalBackForStop();
  struct sigaction dfl{}, mine{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, &mine);
  sigset_t stop, was;
  sigemptyset(&stop);
  sigaddset(&stop, sig);
  sigprocmask(SIG_UNBLOCK, &stop, &was);
  raise(sig);  // stopped here until SIGCONT
  sigprocmask(SIG_SETMASK, &was, nullptr);
  sigaction(sig, &mine, nullptr);
  if (had_terminal) {
    // Sent on in the background (bg), the door stops again at its first
    // change of modes (SIGTTOU) until it is in the foreground, rather than
    // set them under the operator's shell.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
    TakeTerminalBackNow();
    // An interrupted poll() alone misses a stop that came between a Present
    // and its wait: that wait would block on, the shell's screen up, until
    // the next key.
    if (g_resumed_fd >= 0) {
      const char byte = 1;
      [[maybe_unused]] ssize_t n = write(g_resumed_fd, &byte, 1);
    }
  }
  errno = saved_errno;
}

void Install(int sig) {
  const Kind kind = KindOf(sig);
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  switch (kind) {
    case Kind::kNone: return;
    case Kind::kTerminate: sa.sa_handler = OnTerminate; sa.sa_flags = SA_RESTART; break;
    case Kind::kDrop: sa.sa_handler = OnDropped; sa.sa_flags = SA_RESTART; break;
    case Kind::kFatal: sa.sa_handler = OnFatal; sa.sa_flags = SA_NODEFER; break;
    case Kind::kStop:
      // Nothing else runs between handing the terminal back and taking it
      // again (a fatal signal in between would leave it half restored).
      sa.sa_handler = OnStop;
      sa.sa_flags = SA_RESTART;
      sigfillset(&sa.sa_mask);
      break;
  }
  // One call each, the previous disposition read back as the new one goes
  // in; only a signal whoever started us chose to ignore costs a second.
  if (sigaction(sig, &sa, &g_previous[sig]) != 0) return;
  g_installed[sig] = true;
  if ((kind == Kind::kFatal || kind == Kind::kStop) && g_previous[sig].sa_handler == SIG_IGN) {
    // Ignored, it must not start killing or stopping us (the handler in
    // the meantime would only re-raise it ignored).
    sigaction(sig, &g_previous[sig], nullptr);
    g_installed[sig] = false;
  }
}

// Once termination has been reported, a wait blocks no longer than this: a
// loop that waits on regardless neither spins nor holds the run open.
constexpr int kAfterTerminationMs = 500;

}  // namespace

PollWaiter::PollWaiter() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
  if (pipe2(resumed_, O_CLOEXEC | O_NONBLOCK) != 0) resumed_[0] = resumed_[1] = -1;
  g_terminate = 0;
  g_wake_fd = pipe_[1];
  g_termination_fd = pipe_[0];
  g_resumed_fd = resumed_[1];
  for (int sig = 1; sig < NSIG; ++sig) Install(sig);
}

PollWaiter::~PollWaiter() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_installed[sig]) sigaction(sig, &g_previous[sig], nullptr);
    g_installed[sig] = false;
  }
  g_wake_fd = -1;
  g_termination_fd = -1;
  g_resumed_fd = -1;
  for (int fd : {pipe_[0], pipe_[1], resumed_[0], resumed_[1]}) {
    if (fd >= 0) close(fd);
  }
}

void PollWaiter::Wait(WaitFor what, Keyboard& keyboard, Port& port, int timeout_ms) {
  const bool keys = what != WaitFor::kPort;
  const bool line = what != WaitFor::kKeyboard;
  // Both may hold input already read from their descriptors (decoded keys,
  // telnet bytes); poll() would not see it. Nothing is read here: the one
  // system call of a wait is its poll.
  woken_ = Woken{};  // unless the poll says otherwise, anything may be there
  if ((keys && keyboard.Buffered()) || (line && port.Buffered())) return;

  if (termination_reported_ && (timeout_ms < 0 || timeout_ms > kAfterTerminationMs))
    timeout_ms = kAfterTerminationMs;
  pollfd fds[5];
  nfds_t n = 0;
  if (pipe_[0] >= 0 && !termination_reported_) fds[n++] = {pipe_[0], POLLIN, 0};
  int resumed_slot = -1;
  if (resumed_[0] >= 0) {
    resumed_slot = int(n);
    fds[n++] = {resumed_[0], POLLIN, 0};
  }
  const int key_fd = keys ? keyboard.Fd() : -1;
  int key_slot = -1, line_slot = -1;
  if (key_fd >= 0 && key_fd != dead_keyboard_fd_) {
    key_slot = int(n);
    fds[n++] = {key_fd, POLLIN, 0};
  }
  if (line && port.Fd() >= 0) {
    line_slot = int(n);
    fds[n++] = {port.Fd(), POLLIN | POLLRDHUP, 0};
  }
  // Bytes waiting for a full line: room on it ends the wait too, so they go
  // out as soon as the caller reads again.
  if (port.PendingOutputFd() >= 0) fds[n++] = {port.PendingOutputFd(), POLLOUT, 0};

  const int ready = poll(fds, n, timeout_ms);
  // Seen after the poll, so a signal that came before it still woke it.
  if (g_terminate) termination_reported_ = true;
  // A stop and its resume, in this poll or before it: the byte is taken so
  // that later waits block again; everything is looked at again.
  if (ready < 0 || (resumed_slot >= 0 && fds[resumed_slot].revents != 0)) {
    char bytes[16];
    while (resumed_[0] >= 0 && read(resumed_[0], bytes, sizeof bytes) > 0) {
    }
    return;
  }
  if (key_slot >= 0) {
    const short ev = fds[key_slot].revents;
    woken_.keys = ev != 0;
    if ((ev & (POLLHUP | POLLERR | POLLNVAL)) && !(ev & POLLIN)) dead_keyboard_fd_ = key_fd;
  }
  if (line_slot >= 0) {
    const short ev = fds[line_slot].revents;
    woken_.line = ev != 0;
    port.NoteWaitSaw(ev & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP));
  }
}

bool PollWaiter::TerminationRequested() { return g_terminate != 0; }

int TerminationFd() { return g_termination_fd; }

}  // namespace parlance
