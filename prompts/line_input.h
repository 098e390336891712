// The caller's line editor: a coloured field of fill characters for ANSI and
// Avatar callers, plain echo for the rest; each call returns its own result.
#pragma once
#include <cstdint>
#include <string>

namespace parlance {

class DoorContext;

struct LineInputSettings {
  std::string Initial;          // cut to MaxLen
  uint8_t MaxLen = 0;           // field width and longest text
  uint8_t InputMode = 0;        // character set, case rule, echo (0-8)
  uint8_t LineFg = 7, LineBg = 0;   // while editing
  uint8_t EndFg = 7, EndBg = 0;     // the final redraw
  uint8_t MinLen = 0;           // Enter needs at least this many characters
  uint8_t MinSpaces = 0;        // ... and at least this many inner spaces
  uint8_t MaxSpaces = 255;      // a space is refused once there are this many
  bool EscAborts = true;
  bool BackspaceExits = false;  // backspace on an empty field ends the input
  bool NewLineAfter = false;
  bool WordWrap = false;        // a full field ends the input, last word carried
  bool PadField = false;        // plain callers: spaces to the end of the field
  uint8_t FieldFillChar = 176;
};

struct LineInput {
  std::string Text;
  bool Escaped = false;    // Esc ended it (with EscAborts)
  bool BackedOut = false;  // backspace on an empty field (with BackspaceExits)
  std::string WrapText;    // the word a full field carried over (WordWrap)
};

// Reads one line from either side. Returns what was typed so far at once,
// without a redraw, when the carrier drops.
LineInput DoorInputLine(DoorContext& ctx, const LineInputSettings& s);

// Spaces inside the text once its leading and trailing spaces are removed.
int CountSpaces(const std::string& text);

}  // namespace parlance
