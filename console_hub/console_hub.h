// The operator's console from anywhere: the door's own terminal plus every
// viewer attached over the console socket. It is the door's Display (each
// viewer gets its own picture of the screen model), its Keyboard (keys from
// the terminal and every viewer, one stream, behind one epoll descriptor)
// and its DoorStatus (what `parlance-console list` shows; a page starting
// runs the page command). It never blocks on a viewer: output waits in a
// capped queue and goes out when the socket takes it; a viewer's keys wait
// in a small queue, and while it is full no viewer's socket is read (the
// kernel holds the rest, the client blocks). A connection has a few seconds
// to say hello, and only a few may be waiting for theirs.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "console_protocol/console_protocol.h"
#include "console_hub/console_view.h"
#include "platform/display.h"
#include "platform/door_status.h"
#include "platform/keyboard.h"

namespace parlance {

struct ConsoleSetup {
  std::string socket;        // PARLANCE_CONSOLE: empty for the default, "none" for no console
  std::string runtime_dir;   // XDG_RUNTIME_DIR, may be empty
  std::string tmp_dir;       // PARLANCE_TMPDIR: where the fallback folder goes, may be empty
  std::string page_command;  // PARLANCE_PAGE_COMMAND, may be empty
  std::size_t output_cap = std::size_t(1) << 20;  // queued bytes past which a viewer is dropped
  std::size_t key_cap = 4096;  // viewers' keys waiting; past it their sockets are not read
  static ConsoleSetup FromEnvironment();
};

class ConsoleHub final : public Display, public Keyboard, public DoorStatus {
 public:
  // `terminal` is the door's own terminal (its display and keyboard).
  ConsoleHub(Display& terminal_display, Keyboard& terminal_keys, Clock& clock, ConsoleSetup setup);
  ~ConsoleHub() override;
  ConsoleHub(const ConsoleHub&) = delete;
  ConsoleHub& operator=(const ConsoleHub&) = delete;

  // Display
  void Begin() override { display_.Begin(); }
  void BeginFullScreen() override { display_.BeginFullScreen(); }
  void End() override { display_.End(); }
  bool Active() const override { return display_.Active(); }
  void Present(Console& console) override;
  void PrintLine(std::string_view cp437) override;
  void Beep() override;
  // The form of /C needs the terminal itself: a viewer attaches only to a
  // run that is already under way.
  bool Headless() override { return display_.Headless(); }
  void PrintError(std::string_view text) override { display_.PrintError(text); }
  void PrintWarning(std::string_view text) override { display_.PrintWarning(text); }
  // The terminal lent to the operator's shell is the one the last key came
  // from: a viewer's gets a pseudo-terminal relayed over its socket, the
  // door's own is lent as it is. The other screens keep the last picture.
  int Suspend() override;
  void Resume() override;
  int LentServiceFd() const override { return lent_.epoll; }
  void ServeLent() override;
  std::string LentTerminalType() const override;

  // Keyboard
  bool KeyPressed() override;
  uint8_t ReadKey() override;
  int Fd() const override { return epoll_fd_; }
  bool Buffered() override;

  // DoorStatus
  void Start(uint16_t node, std::string_view user) override;
  void Set(Activity activity, std::string_view reason = {}) override;
  std::vector<std::string> TakeNotes() override;

  const std::string& SocketPath() const { return path_; }
  int Viewers() const;  // attached, typing or not
  // The viewers' pictures rendered so far: one serves every viewer that saw
  // the same picture before it.
  uint64_t Renders() const { return pictures_; }
  // Readable when a viewer, the socket or the terminal's waiting picture
  // wants attention; ServeSockets gives it without reading a key (for waits
  // that take no keys), true when a picture is due: a viewer came or asked
  // for the whole screen, or the terminal has room for the rest of its own.
  int SocketsFd() const { return sockets_fd_; }
  bool ServeSockets() {
    Service();
    return std::exchange(picture_due_, false);
  }

 private:
  struct Client {
    uint64_t id = 0;
    int fd = -1;
    ClientMessageParser parser;
    bool greeted = false;     // its hello came
    int64_t hello_by = 0;     // when it is dropped without one (clock ms)
    uint32_t events = 0;      // what the sockets' set waits for on it
    bool attached = false;
    bool types = false;       // an attach: it may send keys
    bool closing = false;  // a status answer: dropped once it is out
    std::string out;
    ConsoleView view;
    WindowSize size{25, 80};
    std::string term;  // its TERM, empty when not told
  };

  // Keys typed into the operator's shell on a viewer, waiting for it.
  static constexpr std::size_t kShellTypeAhead = 64 * 1024;

  // A shell on a viewer's terminal: the pseudo-terminal it runs on and
  // what waits to go its way.
  struct Lent {
    uint64_t viewer = 0;
    int master = -1, slave = -1;
    int epoll = -1;  // the master and the viewer's socket
    int depth = 0;   // Suspend calls not yet resumed
    std::string to_shell;
  };

  static void EpollSet(int ep, int op, int fd, uint32_t events);
  void Note(std::string text);
  bool Listen(const std::string& path);
  void SyncTerminalFd();
  void DropHungUpTerminal();
  void Service();
  void Accept();
  bool ShedConnection();
  void DropOldestWaiting();
  void ExpireHellos();
  void ArmTimer();
  void Serve(Client& c, uint32_t events);
  bool KeysFull() const { return keys_.size() >= setup_.key_cap; }
  bool Reading(const Client& c) const;
  void Watch(Client& c);
  void WatchAll();
  void ReadFrom(Client& c);
  void ShowNote(const std::string& text);
  void Handle(Client& c, const ClientMessage& m);
  bool RefusedVersion(Client& c, const ClientMessage& hello);
  // Screen bytes for the viewer; QueueMessage any message of the door's.
  void Queue(Client& c, std::string_view bytes) { QueueMessage(c, DoorMessageType::kScreen, bytes); }
  void QueueMessage(Client& c, DoorMessageType type, std::string_view payload = {});
  void Flush(Client& c);
  void Drop(Client& c);
  void Reap();
  std::string ActivityText() const;
  Client* Find(uint64_t id) const;
  bool LendTo(Client& viewer);
  void RelayFromShell(Client& viewer, std::size_t high);
  void RelayToShell();
  void WatchLent();
  void CloseLentMaster();
  void TakeBackFromViewer();

  Display& display_;
  Keyboard& term_keys_;
  Clock& clock_;
  ConsoleSetup setup_;
  int epoll_fd_ = -1;    // the terminal and sockets_fd_: what a key wait polls
  int sockets_fd_ = -1;  // the listener and the viewers
  int listen_fd_ = -1;
  bool listening_ = false;      // the listener is in the sockets' set
  int64_t listen_again_at_ = 0;  // out of descriptors: taken out until then
  int spare_fd_ = -1;           // given up to accept and close a connection when none are left
  int timer_fd_ = -1;           // wakes the door for the next deadline below
  int64_t timer_at_ = -1;       // what it is set for, -1 for nothing
  int term_fd_ = -1;  // the terminal descriptor registered in the epoll set
  int term_out_fd_ = -1;  // the terminal's, registered for room while a picture waits
  int dead_term_fd_ = -1;  // a hung-up terminal polls ready for ever: left out
  std::string path_;  // the socket this door created, empty without one
  std::vector<std::unique_ptr<Client>> clients_;
  std::string keys_;                 // viewers' PC key bytes not yet read
  // Beside them, in runs: the viewer that typed so many of them.
  std::deque<std::pair<uint64_t, std::size_t>> key_owners_;
  uint64_t last_key_viewer_ = 0;     // 0: the last key came from the terminal
  bool keys_paused_ = false;         // the queue filled: viewers are not read
  uint64_t next_id_ = 1;
  Lent lent_;
  int term_lent_ = 0;                // Suspend calls that lent the door's terminal
  enum class From { kNone, kTerminal, kViewers } extended_from_ = From::kNone;
  std::vector<std::string> notes_;
  std::string banner_;          // the last note, over each viewer's bottom row
  int64_t banner_until_ = 0;    // clock ms
  bool banner_shown_ = false;   // a wake-up is due until it is
  bool picture_due_ = false;    // since the last ServeSockets: see there
  uint64_t pictures_ = 0;       // numbers the viewers' pictures (ConsoleView::Seen)

  uint16_t node_ = 0;
  std::string user_;
  Activity activity_ = Activity::kRunning;
  std::string reason_;
  std::string paging_since_;  // HH:MM:SS
};

}  // namespace parlance
