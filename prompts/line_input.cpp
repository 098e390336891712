// The caller's line editor.
#include "prompts/line_input.h"

#include "comm/caller_line.h"
#include "comm/door_output.h"
#include "core/context.h"
#include "prompts/keys.h"
#include "util/keycodes.h"
#include "util/text.h"

namespace parlance {

namespace {

// Edits one line in a loop that takes a key from DoorGetKey, changes the text and echoes the same
// change, so the text and the cursor stay in step. Each key runs down a chain of tests in which an
// earlier one may rewrite it for a later one, or set it to 0 to refuse it. Once the loop ends,
// ANSI callers get the field redrawn in its end colours and others get optional padding.
const std::string kStarRuler(78, '*');

std::string CharacterSet(const DoorContext& ctx, uint8_t mode) {
  const std::string& all = ctx.vars.DefaultInputChars;
  switch (mode) {
    case 4: return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ";
    case 5: return "0123456789-+/*.";
    // Mode 6 is the default set without its first character; substr(1) on an empty string would
    // throw.
    case 6: return all.empty() ? all : all.substr(1);
    case 7: return "0123456789";
    default: return all;
  }
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

char ApplyCase(uint8_t mode, char c, const std::string& before) {
  switch (mode) {
    case 1: case 8: return Upper(c);
    case 2: return Lower(c);
    // Capitals at the start and after a space, small letters elsewhere: "jOHN sMITH" becomes "John
    // Smith".
    case 3: return (before.empty() || before.back() == ' ') ? Upper(c) : Lower(c);
    default: return c;
  }
}

// Sends a sequence the editor builds itself, as door output does.
void Send(DoorContext& ctx, const std::string& bytes) {
  DoorSend(ctx, bytes, RemoteOffline(ctx));
}

}  // namespace

int CountSpaces(const std::string& text) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return 0;
  std::size_t e = text.find_last_not_of(' ');
  int n = 0;
  // For " a b c " the scan runs from index 1 to 5 and counts 2.
  for (std::size_t i = b; i <= e; ++i) n += text[i] == ' ';
  return n;
}

LineInput DoorInputLine(DoorContext& ctx, const LineInputSettings& s) {
  LineInput r;
  const uint8_t mode = s.InputMode <= 8 ? s.InputMode : 0;
  const std::string set = CharacterSet(ctx, mode);
  const bool ansi = ctx.caller.AnsiMode;
  const char fill = ansi ? char(s.FieldFillChar) : ' ';
  const std::size_t max = s.MaxLen;
  std::string& text = r.Text;
  text = Cut(s.Initial, max);

  if (ansi) {
    DoorSetColor(ctx, s.LineFg, s.LineBg);
    // Avatar: 25 fill n 25 8 n; ANSI: the fill run, then ESC[nD.
    Send(ctx, RepeatFor(ctx, s.MaxLen, fill));
    DoorCursorLeft(ctx, s.MaxLen);
  }
  // A password field never shows its text in clear, not even the initial one.
  if (!text.empty()) DoorWrite(ctx, mode == 8 ? std::string(text.size(), '*') : text);

  bool done = false, wrapped = false;
  while (!done) {
    uint8_t key = DoorGetKey(ctx);
    if (!ctx.caller.Online) return r;
    if (key == keycode::kDelChar) key = keycode::kBackspace;
    if (key == keycode::kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        Send(ctx, std::string{char(keycode::kBackspace), fill, char(keycode::kBackspace)});
      } else if (s.BackspaceExits) {
        r.BackedOut = true;
        done = true;
      }
    }
    if (key == keycode::kEsc) {
      // Esc goes on as Ctrl-Y, so the text is emptied below whether or not the input ends; an
      // aborted line returns an empty Text.
      key = keycode::kCtrlY;
      if (s.EscAborts) {
        r.Escaped = true;
        done = true;
      }
    }
    if (key == keycode::kCtrlY && !text.empty()) {
      uint8_t n = uint8_t(text.size());
      // Back over the text, fill over it, then back again, which leaves the cursor at the start of
      // the field.
      Send(ctx, RepeatFor(ctx, n, char(keycode::kBackspace)) + RepeatFor(ctx, n, fill) +
                    RepeatFor(ctx, n, char(keycode::kBackspace)));
      text.clear();
    }
    if (key == keycode::kEnter && text.size() >= s.MinLen && CountSpaces(text) >= s.MinSpaces) done = true;
    if (key == ' ' && CountSpaces(text) >= s.MaxSpaces) key = 0;
    // The set is tested before the case rule, so mode 1 takes a typed 'a' and stores 'A'.
    if (key != 0 && set.find(char(key)) != std::string::npos && text.size() < max) {
      text += ApplyCase(mode, char(key), text);
      Send(ctx, std::string(1, mode == 8 ? '*' : text.back()));
    }
    // Tested after every key, so initial text that already fills the field ends the input at the
    // first key that does not shorten it.
    if (s.WordWrap && text.size() == max) {
      std::string word = TrailingWord(text);
      if (!word.empty()) {
        uint8_t n = uint8_t(word.size());
        std::string erase = ansi ? std::string{} : RepeatFor(ctx, n, char(keycode::kBackspace));
        if (ansi) DoorCursorLeft(ctx, n);
        Send(ctx, erase + RepeatFor(ctx, n, fill));
        r.WrapText = Cut(word, 80);
        // The extra 1 drops the character before the word: "hello worl" in a field of 10, with
        // "worl" carried over, leaves "hello".
        text.resize(text.size() - n - 1);
      }
      wrapped = true;
      done = true;
    }
  }

  // The cursor stands after the text, or at the end of the field after a wrap.
  const std::size_t at = wrapped ? max : text.size();
  if (ansi) {
    std::string shown = mode == 8 ? PadRight(kStarRuler, uint8_t(text.size())) : text;
    DoorSetColor(ctx, s.EndFg, s.EndBg);
    // After a wrap the cursor is at the field's end, beyond the shortened text, so it goes back
    // the full width.
    DoorCursorLeft(ctx, uint8_t(wrapped ? max : shown.size()));
    DoorWrite(ctx, PadRight(shown, s.MaxLen));
    // The redraw ends at the field's right edge; backing out returns the cursor to its start.
    if (r.BackedOut) DoorCursorLeft(ctx, s.MaxLen);
  } else if (s.PadField && !r.BackedOut && at < max) {
    DoorWrite(ctx, RepeatFor(ctx, uint8_t(max - at), ' '));
  }
  if (s.NewLineAfter) DoorWriteLn(ctx);
  return r;
}

}  // namespace parlance
