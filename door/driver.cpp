// The door driver: start-up, configuration, the caller's line, the greeting,
// the dispatch to paging or chat, and the way back to the BBS.
#include "door/driver.h"

#include <array>
#include <cstring>
#include <string>

#include "chat/line_chat.h"
#include "chat/split_chat.h"
#include "chat/status_line.h"
#include "comm/caller_charset.h"
#include "comm/caller_line.h"
#include "comm/door_output.h"
#include "comm/line_state.h"
#include "config_editor/editor.h"
#include "config_editor/local_desk.h"
#include "core/config.h"
#include "core/context.h"
#include "core/usage_log.h"
#include "door/cmdline.h"
#include "door/dropfiles.h"
#include "files/files.h"
#include "paging/page_sysop.h"
#include "shell/shell_state.h"
#include "shell/swap.h"
#include "util/text.h"

namespace parlance {

namespace {

constexpr std::array<const char*, 24> kUsage = {
    "",
    "To properly run Parlance, you must execute it with the calling line",
    "as follows:",
    "",
    "PARLANCE [parameters]",
    "",
    "Parameters:",
    "",
    "    /C          Loads up the configuration editing mode.",
    "    /An         Specifies ANSI status (n:0=Off,1=On,2=Avatar).",
    "    /Vn         Specifies Avatar 0+ status (n:0=Off,1=On).",
    "    /Pn         Specifies port number (n:1=Com1,2=Com2...).",
    "    /Snnnnn     Specifies modem speed (nnnnn:300,1200,2400...).",
    "    /L          Specifies local test mode.",
    "    /B          Bypasses reason prompt and paging system.",
    "    /Dnnnnnnn   Defines the PATH and FILENAME that will be used for /1 & /2.",
    "    /1          Specifies a PCBOARD.SYS format file to be read.",
    "    /2          Specifies a DORINFO.DEF format file to be read.",
    "    /3          Specifies a DOOR32.SYS format file to be read (/D names it too).",
    "    /Nnnnnnn!   Specifies the User's Name",
    "    --line=SPEC Names the caller's line, as PARLANCE_COM<n> does.",
    "    --node=N    Specifies the BBS's node number.",
    "    --dir=PATH  Runs in that folder (its PARLANCE.CFG and logs).",
    "    --charset=X Caller's charset (X:cp437,utf8,auto).",
};

constexpr const char* kLocalBanner[] = {
    "Parlance",
    "Version 6.1a",
    "Sysop Paging And Chat Door For BBS Systems",
    "Native Linux Edition",
    "Free For Every Sysop To Use",
    "",
};
constexpr const char kRemoteBanner[] = "Parlance 6.1a - Sysop Chat Door";
static_assert(sizeof kRemoteBanner - 1 == 31);

constexpr uint8_t kFarewellFg = 10;  // light green

constexpr const char kNoTerminal[] = "Parlance: /C needs a terminal to show the configuration editor on; ";

// Hands the terminal back on every way out of the run, also when DoorExit
// is thrown while the run's screen is up.
class ScreenGuard {
 public:
  explicit ScreenGuard(Display& display) : display_(display) {}
  ~ScreenGuard() {
    if (display_.Active()) display_.End();
  }
  ScreenGuard(const ScreenGuard&) = delete;
  ScreenGuard& operator=(const ScreenGuard&) = delete;

 private:
  Display& display_;
};

void InitDoorDefaults(DoorContext& ctx) {
  ctx.caller = CallerInfo{};
  ctx.vars = DoorVars{};
  for (int c = 32; c <= 255; ++c)
    if (c != 127) ctx.vars.DefaultInputChars += char(c);
}

bool IsUsageRequest(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == "?" || args[0] == "/?" || args[0] == "-?");
}

// The swap file goes at every way out of the run, DoorExit included.
class SwapGuard {
 public:
  explicit SwapGuard(DoorContext& ctx) : ctx_(ctx) {}
  ~SwapGuard() { SwapShutdown(ctx_); }
  SwapGuard(const SwapGuard&) = delete;
  SwapGuard& operator=(const SwapGuard&) = delete;

 private:
  DoorContext& ctx_;
};

// The node as the BBS numbers it, for the operator's console and the page
// command: --node's, else DOOR32.SYS's, else PARLANCE_NODE's, else the port's.
uint16_t ConsoleNode(DoorContext& ctx) {
  if (const auto node = Number16(DoorEnvironmentOf(ctx).node_option)) return *node;
  if (ctx.vars.NodeNumber) return *ctx.vars.NodeNumber;
  return Number16(DoorEnvironmentOf(ctx).node_setting).value_or(ctx.vars.PortNumber);
}

// PARLANCE.CFG as it stands; only a missing one is given the defaults. True
// when they were just written. One that cannot be read, or defaults that
// cannot be written, end the run: going on would replace the sysop's
// settings, or announce a file that is not there.
bool LoadOrCreateConfig(DoorContext& ctx) {
  const ConfigLoad load = LoadConfig(ctx.cfg);
  const std::string path = load.path.starts_with('/') ? load.path : ctx.vars.StartDir + load.path;
  switch (load.result) {
    case ConfigLoad::Result::kLoaded:
      return false;
    case ConfigLoad::Result::kShort:
      ctx.LocalWarning("\xFE " + path + " Holds " + std::to_string(load.bytes) + " Of " +
                       std::to_string(kConfigSize) + " Bytes, The Rest Taken From The Defaults");
      return false;
    case ConfigLoad::Result::kUnreadable:
      ctx.LocalWarning("\xFE Cannot Read " + path + ": " + load.reason + ", Parlance Aborted!");
      throw DoorExit{1};
    case ConfigLoad::Result::kMissing:
      break;
  }
  SetConfigDefaults(ctx.cfg);
  ctx.LocalLine("\xFE Writing Default Parlance Configuration");
  if (const int error = SaveConfig(ctx.cfg); error != 0) {
    ctx.LocalWarning("\xFE Cannot Write " + path + ": " + std::strerror(error) + ", Parlance Aborted!");
    throw DoorExit{1};
  }
  return true;
}

// /C: the form on the terminal's alternate screen, as any full-screen editor
// runs. An edit that cannot be saved is said once the terminal is back.
int RunEditor(DoorContext& ctx, bool wrote_defaults) {
  ctx.platform.status.Start(ConsoleNode(ctx), ctx.caller.UserName);
  ctx.platform.status.Set(Activity::kEditor);
  Display& display = ctx.platform.display;
  display.BeginFullScreen();
  if (display.Headless()) {
    display.End();
    display.PrintError(std::string(kNoTerminal) +
                       (wrote_defaults ? "PARLANCE.CFG was written with the defaults" : "PARLANCE.CFG is unchanged"));
    return 1;
  }
  const int saved = RunConfigEditor(DeskOf(ctx), ctx.cfg, ctx.vars.StartDir);
  ctx.Present();
  display.End();
  if (saved == 0) return 0;
  display.PrintError(std::string("Parlance: PARLANCE.CFG could not be saved: ") + std::strerror(saved) +
                     "; the changes are lost");
  return 1;
}

[[noreturn]] void StartFailure(DoorContext& ctx, const std::string& problem) {
  ctx.LocalWarning("\xFE " + problem + ", Parlance Aborted!");
  throw DoorExit{1};
}

// The long options act before anything is read or written: the line first,
// so that no line for the operator alone goes out on a caller's standard
// I/O, then the folder, where PARLANCE.CFG and the logs are.
std::vector<std::string> ApplyLongOptions(DoorContext& ctx, const std::vector<std::string>& args) {
  SplitArgs split = SplitLongOptions(args);
  const LongOptions& o = split.options;
  const std::string bad_line = o.line.empty() ? "" : ctx.platform.ports.NameLine(o.line);
  if (!split.problem.empty()) StartFailure(ctx, split.problem);
  if (!bad_line.empty()) StartFailure(ctx, "--line=" + o.line + " is " + bad_line);
  if (!o.dir.empty()) {
    if (const auto why = ChangeDirectory(o.dir)) StartFailure(ctx, "Cannot Run In --dir=" + o.dir + ": " + *why);
  }
  if (!o.charset.empty()) LineStateOf(ctx).charset_setting = o.charset;
  if (!o.node.empty()) DoorEnvironmentOf(ctx).node_option = o.node;
  return std::move(split.rest);
}

// Settles the caller's line between what names one ahead of the drop file
// (--line, else PARLANCE_COM<n>) and what DOOR32.SYS said: a named line wins
// over its handle and over its "local", which some BBSes write for every
// caller; a handle that hands nothing over needs a named line.
void ChooseLine(DoorContext& ctx) {
  const Door32LineNote& note = Door32LineNoteOf(ctx);
  const std::string named = ctx.platform.ports.LineSetFor(ctx.vars.PortNumber);
  if (named.empty()) {
    if (note.local) ctx.caller.LocalMode = true;
    if (!note.no_line_handle.empty())
      Door32Failure(ctx, "handle " + note.no_line_handle + ", which hands no line over: name the caller's line with "
                             "--line=SPEC or PARLANCE_COM" + std::to_string(unsigned(ctx.vars.PortNumber) + 1));
    return;
  }
  if (note.local) ctx.LocalLine("\xFE DOOR32.SYS says local; " + named + " names the caller's line");
  else if (!note.handle.empty())
    ctx.LocalLine("\xFE " + named + " names the caller's line, not DOOR32.SYS's handle " + note.handle);
}

std::string LineShown(DoorContext& ctx) {
  return ctx.platform.ports.LineShown(ctx.vars.PortNumber, ctx.vars.DropFileLine);
}

// A line that cannot be opened is named with its reason; a door stopped
// while it waits for a caller (listen:) has failed at nothing.
void OpenCallersLine(DoorContext& ctx) {
  std::string why;
  if (!FossilInit(ctx, &why)) {
    if (ctx.platform.waiter.TerminationRequested()) throw DoorExit{0};
    const std::string problem = ctx.platform.ports.NamedLineProblem();
    if (!problem.empty()) Door32Failure(ctx, problem);
    ctx.LocalLine("\x07Sorry, A FOSSIL Driver Is Required To Use Parlance");
    ctx.LocalWarning("\xFE Cannot open the caller's line " + LineShown(ctx) + (why.empty() ? "" : ": " + why));
    throw DoorExit{1};
  }
  if (ctx.vars.BaudRate > 0) FossilSetBaud(ctx, ctx.vars.BaudRate);
  if (!FossilCarrier(ctx)) {
    ctx.LocalLine("\x07" "Carrier Not Detected, Parlance Returning To BBS!");
    ctx.LocalWarning("\xFE No carrier on the caller's line " + LineShown(ctx));
    throw DoorExit{1};
  }
}

void ChooseChatStyle(DoorContext& ctx) {
  CallerInfo& c = ctx.caller;
  c.SplitScreen = ctx.vars.BaudRate >= ctx.cfg.MinSplitBaud && c.AnsiMode;
  if (c.LocalMode) c.SplitScreen = c.AnsiMode = c.AvatarMode = true;
}

void Greet(DoorContext& ctx) {
  const ConfigRecord& cfg = ctx.cfg;
  ctx.platform.display.Begin();
  ctx.console.SetLocalColor(cfg.DefaultFg, cfg.DefaultBg);
  ctx.emulator.LocalDefaultFg = cfg.DefaultFg;
  ctx.emulator.LocalDefaultBg = cfg.DefaultBg;
  ctx.console.ClrScr();
  for (const char* line : kLocalBanner) ctx.LocalLine(line);
  SetUpCallerCharset(ctx);
  if (ctx.caller.AnsiMode) DoorSetColor(ctx, cfg.DefaultFg, cfg.DefaultBg);
  DoorWriteLn(ctx, kRemoteBanner);
  WriteUsageLog(ctx, ctx.caller.UserName + " Has Entered Parlance");
}

void Dispatch(DoorContext& ctx) {
  if (!ctx.caller.BypassPaging) {
    PageSysop(ctx);
    return;
  }
  ctx.platform.status.Set(Activity::kChat);
  if (ctx.caller.SplitScreen)
    SplitScreenChat(ctx);
  else
    LineChat(ctx);
  ctx.platform.status.Set(Activity::kRunning);
}

void Farewell(DoorContext& ctx) {
  if (ctx.caller.AnsiMode) DoorSetColor(ctx, kFarewellFg, ctx.cfg.DefaultBg);
  DoorWriteLn(ctx, "Returning You To The BBS...");
  if (ctx.caller.AnsiMode) DoorSetColor(ctx, 7, 0);

  // Take the status line off row 25.
  Console& con = ctx.console;
  con.SetWindow(1, 1, kScreenCols, kScreenRows);
  con.GotoXY(1, kScreenRows);
  con.SetLocalColor(7, 0);
  con.ClrEol();
  WriteUsageLog(ctx, ctx.caller.UserName + " Has Exited Parlance");

  // The last picture stays; the farewell line then stands below it in the
  // operator's terminal, as the last line before the shell prompt.
  ctx.Present();
  ctx.platform.display.End();
  ctx.platform.display.PrintLine("Parlance Exited");
  if (!ctx.caller.LocalMode) FossilDeinit(ctx);
}

int Run(DoorContext& ctx, const std::vector<std::string>& args) {
  FieldEditOf(ctx) = FieldEditState{};
  ctx.emulator.Init();
  InitDoorDefaults(ctx);
  // Esc in a field, the configuration editor's way out, keeps what was typed.
  FieldEditOf(ctx).options.FieldEscRestores = false;
  // Plain console output until the configuration says otherwise; both
  // paths draw alike here, so the setting only travels along.
  ctx.console.direct_writes = false;

  if (IsUsageRequest(SplitLongOptions(args).rest)) {
    for (const char* line : kUsage) ctx.LocalLine(line);
    return 0;
  }
  const std::vector<std::string> rest = ApplyLongOptions(ctx, args);
  ctx.vars.StartDir = CurrentDirectory();
  SwapGuard swap(ctx);
  ShellStateOf(ctx).ExecProc =
      SwapInit(ctx, ctx.vars.StartDir + "PARLSWAP.$$$") ? ExecKind::kSwap : ExecKind::kPlain;
  const bool wrote_defaults = LoadOrCreateConfig(ctx);
  ctx.console.direct_writes = ctx.cfg.DirectWrites;

  ctx.vars.PortNumber = 0;
  ParseCommandLine(ctx, rest);
  if (ctx.caller.ConfigMode) return RunEditor(ctx, wrote_defaults);
  ChooseLine(ctx);

  // The console opens first: a door that waits for its caller is listed
  // while it waits.
  ctx.platform.status.Start(ConsoleNode(ctx), ctx.caller.UserName);
  if (!ctx.caller.LocalMode) {
    ctx.platform.status.Set(Activity::kAwaitingCaller);
    OpenCallersLine(ctx);
    ctx.platform.status.Set(Activity::kRunning);
  }
  ChooseChatStyle(ctx);
  Greet(ctx);
  DrawStatusLine(ctx);
  Dispatch(ctx);
  Farewell(ctx);
  return 0;
}

}  // namespace

int RunDoor(DoorContext& ctx, const std::vector<std::string>& args) {
  ScreenGuard guard(ctx.platform.display);
  try {
    return Run(ctx, args);
  } catch (const DoorExit& exit) {
    return exit.code;
  }
}

}  // namespace parlance
