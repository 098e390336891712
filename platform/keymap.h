// What a terminal sends for a key press, mapped to the PC keyboard's bytes:
// an ordinary key is its CP437 code, an extended key is 0 and its BIOS scan code.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlance {

namespace scan {
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kF1 = 59;   // F1-F10 run on to 68
inline constexpr uint8_t kF11 = 133;
inline constexpr uint8_t kF12 = 134;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPgUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPgDn = 81;
inline constexpr uint8_t kIns = 82;
inline constexpr uint8_t kDel = 83;
inline constexpr uint8_t kCtrlLeft = 115;
inline constexpr uint8_t kCtrlRight = 116;
inline constexpr uint8_t kCtrlEnd = 117;
inline constexpr uint8_t kCtrlPgDn = 118;
inline constexpr uint8_t kCtrlHome = 119;
inline constexpr uint8_t kCtrlPgUp = 132;
}  // namespace scan

// The two bytes of an extended key.
std::string ExtendedKey(uint8_t scan_code);
// Scan code of Alt with a letter (either case) or a digit; 0 for anything else.
uint8_t AltScan(char c);
// A typed character (decoded from UTF-8) as its key byte: DEL is Backspace (8),
// other ASCII is itself, the rest is its CP437 code. NUL and characters
// without a CP437 glyph give nothing, since a lone 0 would start an extended key.
std::optional<uint8_t> PcKeyForChar(char32_t c);
// One complete key press as a terminal sends it (a byte, a UTF-8 character,
// ESC and a letter for Alt, or an escape sequence of xterm, tmux, rxvt or the
// Linux console) as PC key bytes; empty when it means nothing to the door.
std::string PcKeyBytes(std::string_view sent);
// Every multi-byte sequence PcKeyBytes knows, so the terminal library can be
// taught the ones its terminal description lacks.
std::vector<std::string> KnownKeySequences();

}  // namespace parlance
