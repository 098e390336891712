// The caller's next key from the line. A caller's terminal sends its cursor
// and function keys as escape sequences; one that arrives in one burst is
// one key the door has no use for, not an Esc followed by text.
#pragma once
#include <cstdint>

namespace parlance {

class DoorContext;

// The longest run of bytes taken as one key sequence; a longer one is cut
// there, and what follows it is read as ordinary keys.
inline constexpr unsigned kLongestKeySequence = 32;

// Reads the caller's next byte as a key (a byte must be waiting or the call
// waits for one, as FossilReceive does). When it is Esc and what is already
// waiting behind it begins a key sequence, ESC '[' with parameter bytes
// (0x30-0x3F), intermediate bytes (0x20-0x2F) and a final byte (0x40-0x7E),
// ESC 'O' and a letter, or the Linux console's ESC '[' '[' and a letter,
// the whole sequence is taken and 0 is returned: no key. So is what a burst
// holds of a sequence cut short or broken by a byte outside its grammar;
// that byte is the next key. An Esc with nothing right behind it, or with
// anything but '[' or 'O', is Esc.
uint8_t TakeCallerKey(DoorContext& ctx);

}  // namespace parlance
