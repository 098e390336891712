// Prepared text screens and their control codes.
#include "prompts/text_display.h"

#include <algorithm>
#include <functional>

#include "comm/caller_line.h"
#include "comm/door_output.h"
#include "core/context.h"
#include "files/files.h"
#include "prompts/keys.h"

namespace parlance {

namespace {

constexpr std::size_t kBlockSize = 4096;
constexpr int kPauseLines = 24;  // the More prompt stands on the 24th line

// What one DisplayFile call keeps between bytes.
struct DisplayState {
  bool allow_stop = true;
  int line_count = 1;  // 0: no screen pauses
  bool skip = false;   // the byte after a name code is a placeholder
  bool stopped = false;
  uint8_t result = DisplayShown;
};

// The bytes a screen sends between two looks at the keys: each is drawn on
// the local screen as it is taken, and the caller gets the run in one piece,
// so a line takes one write per run instead of one per byte.
class Run {
 public:
  Run(DoorContext& ctx, std::size_t limit) : ctx_(ctx), limit_(limit) {}
  void Put(std::string_view bytes) {
    DoorDraw(ctx_, bytes, pending_);
  }
  void Put(uint8_t b) { Put(std::string_view(reinterpret_cast<const char*>(&b), 1)); }
  bool Full() const { return pending_.size() >= limit_; }
  std::size_t Room() const { return pending_.size() < limit_ ? limit_ - pending_.size() : 0; }
  bool Empty() const { return pending_.empty(); }
  // Sends what was gathered; before anything that waits for a key or writes
  // on its own, so both sides see the bytes in their order.
  void Send() {
    if (pending_.empty()) return;
    DoorSendDrawn(ctx_, pending_);
    pending_.clear();
  }

 private:
  DoorContext& ctx_;
  std::size_t limit_;
  std::string pending_;
};

bool IsStopKey(uint8_t k) { return k == 'S' || k == 's' || k == ' '; }

// A key either side typed while the file is going out.
void TakeKey(DoorContext& ctx, DisplayState& st) {
  uint8_t key = DoorGetKey(ctx);
  if (IsStopKey(key) && st.allow_stop) {
    st.stopped = true;
    st.result = DisplayStopped;
    FossilPurgeOutput(ctx);
    DoorWriteLn(ctx);
  } else if (key == 'P' || key == 'p') {
    DoorGetKey(ctx);  // any key, even S, only resumes
  }
}

void ControlCode(DoorContext& ctx, DisplayState& st, Run& run, uint8_t b) {
  switch (b) {
    case 0: break;
    case 1:
      run.Send();
      while (DoorGetKey(ctx) != 13 && ctx.caller.Online) {}
      break;
    case 2: st.allow_stop = false; break;
    case 3: st.allow_stop = true; break;
    case 4: st.line_count = 1; break;
    case 5: st.line_count = 0; break;
    case 6: run.Put(ctx.caller.UserName); st.skip = true; break;
    case 11: run.Put(ctx.cfg.SysopName); st.skip = true; break;
    case 10:
      run.Put(b);
      if (st.line_count > 0 && ++st.line_count >= kPauseLines) {
        run.Send();
        switch (MorePrompt(ctx, st.allow_stop)) {
          case MoreNo: st.stopped = true; break;
          case MoreYes: st.line_count = 1; break;
          case MoreContinuous: st.line_count = 0; break;
        }
      }
      break;
    default: run.Put(b); break;  // 7, 8, 9
  }
}

// The longest run: what the line carries in about 20 ms at its speed, and
// never past a block (a line with no such limit takes the block whole).
std::size_t RunLimit(DoorContext& ctx) {
  const std::size_t line = ctx.port().RunBytes();
  return line == 0 ? kBlockSize : std::min(line, kBlockSize);
}

// The next block of the file into `block`; 0 at its end.
using BlockReader = std::function<std::size_t(char* block, std::size_t size)>;

uint8_t DisplayBlocks(DoorContext& ctx, const BlockReader& read) {
  DisplayState st;
  Run run(ctx, RunLimit(ctx));
  char block[kBlockSize];
  while (!st.stopped) {
    const std::size_t n = read(block, kBlockSize);
    if (n == 0) break;
    CheckCarrier(ctx);
    // Each block starts afresh: a name code ending one block does not
    // swallow the first byte of the next (screens are drawn to that rule).
    st.skip = false;
    for (std::size_t i = 0; i < n && !st.stopped; ++i) {
      if (run.Empty() || run.Full()) {
        // Between runs: the keys and the carrier are looked at here.
        run.Send();
        if (!ctx.caller.Online) {
          st.stopped = true;
          break;
        }
        // Every key typed during the run is taken now.
        while (!st.stopped && ctx.caller.Online &&
               (ctx.platform.keyboard.KeyPressed() || FossilCharReady(ctx)))
          TakeKey(ctx, st);
        if (st.stopped) break;
      }
      uint8_t b = uint8_t(block[i]);
      if (b > 11 && !st.skip) {
        // Ordinary bytes (an Avatar command's among them) go to the run as
        // one stretch, up to where the run is full.
        std::size_t end = i + 1;
        while (end < n && end - i < run.Room() && uint8_t(block[end]) > 11) ++end;
        run.Put(std::string_view(block + i, end - i));
        i = end - 1;
      } else if (ctx.emulator.AvatarBusy()) {
        run.Put(b);  // an Avatar command's arguments go out whole
      } else if (b > 11) {
        if (st.skip) st.skip = false;
        else run.Put(b);
      } else {
        st.skip = false;
        ControlCode(ctx, st, run, b);
      }
    }
    run.Send();  // a run ends with its block
  }
  // What a line that is behind still holds is the caller's before the door
  // goes on (a tone or a pause after the screen would hold it back).
  ctx.port().FlushOutput();
  return st.result;
}

}  // namespace

// Only an ordinary file is a text screen: a FIFO, a device or a directory
// counts as a file that cannot be opened.
bool FileExists(const std::string& name) { return InputFile::Open(name).has_value(); }

uint8_t DisplayStream(DoorContext& ctx, std::istream& file) {
  return DisplayBlocks(ctx, [&](char* block, std::size_t size) {
    file.read(block, std::streamsize(size));
    return std::size_t(std::max<std::streamsize>(0, file.gcount()));
  });
}

uint8_t DisplayFile(DoorContext& ctx, const std::string& name) {
  // Output before the file must not swallow its first bytes.
  ctx.emulator.ClearPendingAnsi();
  ctx.emulator.AvatarReset();
  uint8_t result = DisplayNotOpened;
  if (auto file = InputFile::Open(name))
    result = DisplayBlocks(ctx, [&](char* block, std::size_t size) { return file->Read(block, size); });
  if (ctx.caller.AnsiMode) DoorSetColor(ctx, ctx.cfg.DefaultFg, ctx.cfg.DefaultBg);
  return result;
}

uint8_t ShowTextFile(DoorContext& ctx, const std::string& base, const std::string& fallback,
                     uint8_t fg, uint8_t bg) {
  const bool ansi = ctx.caller.AnsiMode;
  uint8_t result = 0;
  if (ansi) DoorSetColor(ctx, ctx.cfg.DefaultFg, ctx.cfg.DefaultBg);
  const std::string stem = ctx.cfg.TextFilePath + base;
  bool shown = false;
  for (const char* ext : {".AVT", ".ANS", ".ASC"}) {
    std::string e(ext);
    if (e == ".AVT" && !(ansi && ctx.caller.AvatarMode)) continue;
    if (e == ".ANS" && !ansi) continue;
    if (FileExists(stem + e)) {
      result = DisplayFile(ctx, stem + e);
      shown = true;
      break;
    }
  }
  if (!shown && !fallback.empty()) {
    if (ansi) DoorSetColor(ctx, fg, bg);
    DoorWriteLn(ctx, fallback);
  }
  if (ansi) DoorSetColor(ctx, ctx.cfg.DefaultFg, ctx.cfg.DefaultBg);
  return result;
}

}  // namespace parlance
