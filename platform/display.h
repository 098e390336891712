// Presents the screen model on the operator's terminal. Before Begin() and
// after End() the terminal is an ordinary line terminal: PrintLine writes a
// plain line that stays readable above the shell prompt.
#pragma once
#include <string>
#include <string_view>

namespace parlance {

class Console;

class Display {
 public:
  virtual ~Display() = default;
  virtual void Begin() = 0;                 // take over the terminal
  // Takes it over as a full-screen editor does (on the alternate screen):
  // End gives back the terminal's own lines, with nothing of the session
  // left on them.
  virtual void BeginFullScreen() { Begin(); }
  virtual void End() = 0;                   // hand it back as it was found
  virtual bool Active() const = 0;
  // Draws what changed since the last call, the cursor and its shape, and
  // sounds the bells the console rang.
  virtual void Present(Console& console) = 0;
  // A CP437 line for the ordinary terminal (used while not Active()).
  virtual void PrintLine(std::string_view cp437) = 0;
  // The terminal bell (the speaker's "bell" mode).
  virtual void Beep() = 0;
  // Active, but with no terminal to show the screen on.
  virtual bool Headless() { return false; }
  // A line for standard error, for a run that cannot go on.
  virtual void PrintError(std::string_view) {}
  // A line the operator must see however the door runs: on the ordinary
  // terminal and on standard error (once where they are one file).
  virtual void PrintWarning(std::string_view cp437) {
    PrintLine(cp437);
    PrintError(cp437);
  }
  // Lends the terminal to another program: its ordinary modes back, the
  // screen cleared; PrintLine works meanwhile. Returns the terminal's
  // descriptor for the program, -1 when there is no terminal (then no
  // program may run: its standard I/O could be the caller's line). Calls nest: the
  // terminal comes back at the Resume matching the first Suspend.
  virtual int Suspend() { return -1; }
  // Takes the terminal back; the next Present draws the whole picture.
  virtual void Resume() {}
  // While a program runs on the lent terminal. A terminal at the end of a
  // relay (a console viewer's) needs the door meanwhile: ServeLent is due
  // whenever LentServiceFd is readable (-1: nothing to serve).
  virtual int LentServiceFd() const { return -1; }
  virtual void ServeLent() {}
  // TERM for a program on the lent terminal; empty: the door's own value.
  virtual std::string LentTerminalType() const { return {}; }
  // While a picture waits for the terminal to take it: the descriptor whose
  // room (POLLOUT) is worth waking for, so that the next Present sends it
  // on. -1 while nothing waits.
  virtual int PendingOutputFd() const { return -1; }
  // Sends on what of the waiting picture the terminal takes now, drawing
  // nothing new: for a wait that woke on the room but shows no picture.
  virtual void SendPending() {}
};

}  // namespace parlance
