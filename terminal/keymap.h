// What a terminal sends for a key press, mapped to the PC keyboard's bytes:
// an ordinary key is its CP437 code, an extended key is 0 and its BIOS scan code.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/keycodes.h"

namespace parlance {

// The two bytes of an extended key.
std::string ExtendedKey(uint8_t scan_code);
// Scan code of Alt with a letter (either case) or a digit; 0 for anything else.
uint8_t AltScan(char c);
// Scan code of Alt with the key whose character is c with its high bit
// cleared, for terminals that send Meta as the eighth bit (xterm's
// eightBitInput): U+00E8 is Meta-h. 0 when c is no such key.
uint8_t MetaScan(char32_t c);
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
