// The caller's next key from the line. A caller's terminal sends its cursor
// and function keys as escape sequences, and may send an Alt key as Esc and
// the key; one that arrives in one burst, or in pieces close together, is
// one key the door has no use for, not an Esc followed by text. A UTF-8
// terminal's character typed into a CP437 line is the CP437 character.
#pragma once
#include <cstdint>

namespace parlance {

class DoorContext;

// The longest run of bytes taken as one key sequence; a longer one is cut
// there, and what follows it is read as ordinary keys.
inline constexpr unsigned kLongestKeySequence = 32;

// Reads the caller's next byte as a key (a byte must be waiting or the call
// waits for one, as FossilReceive does). When it is Esc and what follows it
// begins a key sequence, ESC '[' with parameter bytes (0x30-0x3F),
// intermediate bytes (0x20-0x2F) and a final byte (0x40-0x7E), ESC 'O' and
// a letter, or the Linux console's ESC '[' '[' and a letter, the whole
// sequence is taken and 0 is returned: no key. Each byte of a sequence may
// come up to 100 ms after the one before (a link may split a key over two
// reads); a sequence cut short by a longer gap, or broken by a byte outside
// its grammar, is no key all the same, and that byte is the next key. Esc
// and any other printable character (CP437's above 127 too) within 100 ms
// is an Alt key: 0 as well. An Esc with nothing behind it within 100 ms, or
// with a control character, is Esc.
// On a CP437 line (no UTF-8 caller), a byte that starts a UTF-8 sequence
// and the bytes that complete it, each within 100 ms, are the CP437 byte of
// the character they spell when CP437 has it (C3 A9 is 0x82, é); otherwise
// each byte is a key of its own, the CP437 character it is.
uint8_t TakeCallerKey(DoorContext& ctx);

}  // namespace parlance
