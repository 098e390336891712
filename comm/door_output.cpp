// Door output: each text is drawn on the local screen through the emulator for
// the caller's terminal and handed to the port, in ANSI or Avatar form.
#include "comm/door_output.h"

#include <initializer_list>
#include <string>

#include "comm/caller_line.h"
#include "comm/line_state.h"
#include "core/context.h"
#include "util/text.h"

namespace parlance {

namespace {

constexpr char kEsc = '\x1b';
constexpr const char* kAnsiFgCodes[8] = {"30", "34", "32", "36", "31", "35", "33", "37"};
constexpr const char* kAnsiBgCodes[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};

std::string Csi(const std::string& params, char final) {
  return std::string(1, kEsc) + "[" + params + final;
}

// Avatar command 16h followed by its code and operands.
std::string Avt(std::initializer_list<uint8_t> bytes) {
  std::string s(1, '\x16');
  for (uint8_t b : bytes) s += char(b);
  return s;
}

// Everything but DoorSend itself goes out this way: suppressed while the
// caller cannot be reached, as decided when the text is sent.
void Send(DoorContext& ctx, std::string_view text) {
  DoorSend(ctx, text, RemoteOffline(ctx));
}

// Whether the emulator draws this byte as a character in the cell under the
// cursor, rather than taking it as a control or part of a code.
bool DrawsACharacter(DoorContext& ctx, uint8_t c) {
  if (ctx.caller.AvatarMode || (ctx.caller.AnsiMode && (c == 27 || ctx.emulator.AnsiPending()))) return false;
  return c != 7 && c != 8 && c != 10 && c != 12 && c != 13;
}

// Hands the text to the emulator for this caller's terminal, plain runs whole.
void Feed(DoorContext& ctx, std::string_view text) {
  Emulator& emu = ctx.emulator;
  if (ctx.caller.AvatarMode) {
    emu.AvatarWrite(text);
  } else if (ctx.caller.AnsiMode) {
    emu.AnsiWrite(text);
  } else {
    emu.PlainWrite(text);
  }
}

// Draws the text locally; with `wire`, also builds what the caller gets. A
// DOS terminal, like the local screen, wraps as soon as the last column is
// written; an xterm-class one only when the next character comes, so a
// line end right after would leave no blank row there. That caller gets
// the wrap at once, as a line end.
void Draw(DoorContext& ctx, std::string_view text, std::string* wire) {
  if (!wire || !LineStateOf(ctx).xterm_caller) {
    Feed(ctx, text);
    if (wire) wire->append(text);
    return;
  }
  const Console& con = ctx.console;
  while (!text.empty()) {
    std::size_t n = 0;
    while (n < text.size() && DrawsACharacter(ctx, uint8_t(text[n]))) ++n;
    if (n == 0) {
      // A control or a byte of a code: it draws no character, so never wraps.
      Feed(ctx, text.substr(0, 1));
      *wire += text[0];
      text.remove_prefix(1);
      continue;
    }
    // A run of characters lands column after column from the cursor's; each
    // one written in the last column wraps.
    int col = con.WhereX();
    for (std::size_t i = 0; i < n; ++i) {
      *wire += text[i];
      if (col == con.WindowCols()) {
        *wire += "\r\n";
        col = 1;
      } else {
        ++col;
      }
    }
    Feed(ctx, text.substr(0, n));
    text.remove_prefix(n);
  }
}

}  // namespace

void DoorDraw(DoorContext& ctx, std::string_view text, std::string& wire) { Draw(ctx, text, &wire); }

namespace {

// The text is queued for the line, which the door flushes before it waits
// (so the texts between two waits travel together, an echo at once); the
// operator's picture, shown at the waits, is then never ahead of the caller's.
// When long output makes the picture due sooner, what is queued goes out
// first, as far as the line takes it at once, so a redraw never holds back
// the caller's bytes (and a full line never holds back the operator).
void Transmit(DoorContext& ctx, std::string_view text, bool suppress) {
  if (!suppress) ctx.port().Transmit(text);
  const int64_t now = ctx.platform.clock.MonotonicMs();
  int64_t& presented = LineStateOf(ctx).output_presented_ms;
  // The count starts with the first output: the greeting and what follows
  // it up to the first wait leave together, before the first picture.
  if (presented == 0) presented = now;
  if (now - presented >= ctx.OutputPresentEveryMs()) {
    if (!suppress) ctx.port().SendPending();
    ctx.Present();
    presented = now;
  }
}

}  // namespace

void DoorSend(DoorContext& ctx, std::string_view text, bool suppress) {
  if (text.empty()) return;
  if (!LineStateOf(ctx).xterm_caller) {
    Draw(ctx, text, nullptr);
    Transmit(ctx, text, suppress);
    return;
  }
  std::string wire;
  Draw(ctx, text, &wire);
  Transmit(ctx, wire, suppress);
}

void DoorSendDrawn(DoorContext& ctx, std::string_view text) {
  if (text.empty()) return;
  const bool suppress = RemoteOffline(ctx);
  Transmit(ctx, text, suppress);
  // A run goes out before the keys are looked at, not at the next wait
  // (on a line that is behind, once a good deal has gathered).
  if (!suppress) ctx.port().FlushRun();
}

void DoorWrite(DoorContext& ctx, std::string_view text) { Send(ctx, text); }

void DoorWriteLn(DoorContext& ctx, std::string_view text) {
  Send(ctx, Cut(std::string(text) + "\r\n"));
}

void DoorSetColor(DoorContext& ctx, uint8_t fg, uint8_t bg) {
  if (ctx.caller.AvatarMode) {
    Send(ctx, Avt({0x01, uint8_t(bg * 16 + fg)}));
    return;
  }
  // Backgrounds above 7 have no ANSI form; they wrap rather than index past
  // the table.
  Send(ctx, Csi(std::string(fg > 7 ? "1" : "0") + ";" + kAnsiFgCodes[fg % 8] + ";" +
                    kAnsiBgCodes[bg % 8],
                'm'));
}

void DoorClearEol(DoorContext& ctx) {
  Send(ctx, ctx.caller.AvatarMode ? Avt({0x07}) : Csi("", 'K'));
}

void DoorGotoRow(DoorContext& ctx, uint8_t row) {
  Send(ctx, ctx.caller.AvatarMode ? Avt({0x08, row, 0x01}) : Csi(std::to_string(row), 'H'));
}

void DoorCursorLeft(DoorContext& ctx, uint8_t n) {
  if (n == 0) return;
  Send(ctx, ctx.caller.AvatarMode ? RepeatChar(n, '\b', true) : Csi(std::to_string(n), 'D'));
}

void DoorGotoXY(DoorContext& ctx, uint8_t x, uint8_t y) {
  Send(ctx, ctx.caller.AvatarMode
                ? Avt({0x08, y, x})
                : Csi(std::to_string(y) + ";" + std::to_string(x), 'f'));
}

void DoorClearScreen(DoorContext& ctx) {
  DoorSetColor(ctx, ctx.cfg.DefaultFg, ctx.cfg.DefaultBg);
  // ANSI.SYS homes the cursor on ESC[2J; xterm-class terminals leave it
  // where it stood, so the home is sent as well (a no-op on the former).
  Send(ctx, ctx.caller.AvatarMode ? std::string("\x0c") : Csi("2", 'J') + Csi("", 'H'));
  ctx.emulator.AvatarReset();
}

std::string RepeatFor(DoorContext& ctx, uint8_t count, char ch) {
  return RepeatChar(count, ch, ctx.caller.AvatarMode);
}

}  // namespace parlance
