// The door context: the caller record, the door-wide variables, the
// configuration, the screen model with its emulator, the platform services
// and the caller's port; what one upper layer alone keeps sits in `layers`.
// One instance per run, passed by reference to every subsystem.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "emulator/emulator.h"
#include "core/config.h"
#include "core/layer_state.h"
#include "platform/platform.h"
#include "windows/console.h"
#include "windows/window_stack.h"

namespace parlance {

struct CallerInfo {
  std::string UserName = "Unidentified User";  // at most 35 characters
  bool LocalMode = false;
  bool AvatarMode = false;
  bool AnsiMode = false;
  bool SplitScreen = false;
  bool CaptureOn = false;
  bool Online = true;
  bool BypassPaging = false;
  bool ConfigMode = false;
};

constexpr std::size_t kUserNameCap = 35;

struct DoorVars {
  uint16_t PortNumber = 0;
  uint16_t BaudRate = 0;
  std::string StartDir;          // ends with '/'
  std::string DropFilePath;
  // The caller's line as a drop file named it, in the PARLANCE_COM<n> form
  // ("fd:5", "stdio"); empty when it named none. The operator's own
  // PARLANCE_COM<n> for the port still comes first.
  std::string DropFileLine;
  // The BBS's node number, when a DOOR32.SYS named one.
  std::optional<uint16_t> NodeNumber;
  std::string DefaultInputChars; // codes 32-126 and 128-255
};

// Thrown to end the run with an exit code (the DOS program's Halt); caught
// by RunDoor, which restores the terminal on the way out.
struct DoorExit {
  int code;
};

class DoorContext {
 public:
  explicit DoorContext(Platform platform);

  CallerInfo caller;
  DoorVars vars;
  ConfigRecord cfg;
  Console console;
  WindowStack windows{console};
  Emulator emulator;
  Platform platform;

  // What one layer above keeps for the run (comm's line state, the capture
  // file, the field editor's state, the shell's exec choice). Each layer
  // declares its own record (see layer_state.h).
  LayerStates layers;

  // The caller's line: a NullPort until FossilInit opens the real one.
  Port& port() { return *port_; }
  void SetPort(std::unique_ptr<Port> port);
  // Hands the port over (to be wrapped), leaving a NullPort in its place.
  std::unique_ptr<Port> TakePort();

  // Shows the screen as it stands now (before every wait and delay).
  void Present();
  // How far apart the pictures of long output are: kPresentEveryMs, or
  // kPresentBehindMs while the caller's line is behind.
  int64_t OutputPresentEveryMs() const;
  // Blocks for ms milliseconds after sending what the caller's line takes
  // and presenting the screen; ends early when termination is requested.
  void Delay(unsigned ms);
  // Blocks until what `what` names may have input, termination is
  // requested, max_block_ms passed (-1: no limit), or the carrier of a
  // waited-on line must be looked at again. Presents the screen first.
  void WaitForInput(WaitFor what = WaitFor::kBoth, int max_block_ms = -1);
  // A line for the operator only: the local screen, and the ordinary
  // terminal while the run's screen is not up.
  void LocalLine(std::string_view text);
  // A line for the operator of a run that cannot go on: the local screen,
  // the ordinary terminal and standard error, once where those are one
  // file, never on a caller's line.
  void LocalWarning(std::string_view text);

 private:
  std::unique_ptr<Port> port_;
};

// The carrier is looked at at least this often on lines that do not signal
// its loss on their descriptor.
constexpr int kCarrierPollMs = 250;
// During long output the operator's screen follows at this pace rather than
// once per text or per stall of the line.
constexpr int64_t kPresentEveryMs = 20;
// While the caller's line is behind that output, at this one: the picture
// shows what the caller has not seen yet either, and a screen that changes
// whole between two pictures costs more to draw than its output.
constexpr int64_t kPresentBehindMs = 100;

}  // namespace parlance
