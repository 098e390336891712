// The door context: the caller record, the door-wide variables, the
// configuration, the screen model with its emulator, and the platform services.
// One instance per run, passed by reference to every subsystem.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "emulator/emulator.h"
#include "core/config.h"
#include "core/field_edit.h"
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

// The exec operation the start-up chose for the whole run.
enum class ExecKind : uint8_t { kPlain, kSwap };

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
  std::string SysopInitials;
  std::string UserInitials;
  ExecKind ExecProc = ExecKind::kPlain;
  bool SwapFileAllocated = false;  // PARLSWAP.$$$ held for the run
};

// The line input editor's results, read by its caller after each call.
struct InputResults {
  bool InputEscaped = false;
  bool InputBackedOut = false;
  std::string InputWrapText;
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
  InputResults input;
  Console console;
  WindowStack windows{console};
  FieldEditState field;
  Emulator emulator;
  Platform platform;

  // CHAT.LOG while CaptureOn is set (chat/capture.cpp).
  std::unique_ptr<std::FILE, void (*)(std::FILE*)> capture_file{
      nullptr, [](std::FILE* f) { std::fclose(f); }};
  // When door output last showed the screen, so long output is shown at a
  // steady pace instead of once per text (comm/door_output.cpp).
  int64_t output_presented_ms = 0;
  // A caller byte read while telling a key sequence from a lone Esc, and
  // found to be the next key (comm/caller_keys.cpp); FossilCharReady and
  // FossilReceive hand it out before the port's own.
  std::optional<uint8_t> caller_read_ahead;
  // PARLANCE_CHARSET as the environment gave it: what the caller's terminal
  // speaks (comm/caller_charset.cpp).
  std::string charset_setting;
  // PARLANCE_NODE as the environment gave it: the BBS's node number, for a
  // drop file that names none (door/driver.cpp).
  std::string node_setting;

  // The caller's line: a NullPort until FossilInit opens the real one.
  Port& port() { return *port_; }
  void SetPort(std::unique_ptr<Port> port);
  // Hands the port over (to be wrapped), leaving a NullPort in its place.
  std::unique_ptr<Port> TakePort();

  // Shows the screen as it stands now (before every wait and delay).
  void Present();
  // Blocks for ms milliseconds after presenting the screen; ends early when
  // termination is requested.
  void Delay(unsigned ms);
  // Blocks until what `what` names may have input, termination is
  // requested, max_block_ms passed (-1: no limit), or the carrier of a
  // waited-on line must be looked at again. Presents the screen first.
  void WaitForInput(WaitFor what = WaitFor::kBoth, int max_block_ms = -1);
  // A line for the operator only: the local screen, and the ordinary
  // terminal while the run's screen is not up.
  void LocalLine(std::string_view text);

 private:
  std::unique_ptr<Port> port_;
};

// The carrier is looked at at least this often on lines that do not signal
// its loss on their descriptor.
constexpr int kCarrierPollMs = 250;

}  // namespace parlance
