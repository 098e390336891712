// The operator's keyboard in the PC convention: an ordinary key is its code,
// an extended key arrives as 0 and then its BIOS scan code.
#pragma once
#include <cstdint>

namespace parlance {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key byte is waiting; never blocks.
  virtual bool KeyPressed() = 0;
  // The next key byte; only call after KeyPressed() said true.
  virtual uint8_t ReadKey() = 0;
  // Descriptor to poll for new keys, -1 when no key can ever arrive.
  virtual int Fd() const = 0;
  // True when a key already read from Fd() is waiting: what poll() cannot
  // see. Unlike KeyPressed it reads nothing, so a wait costs one poll.
  virtual bool Buffered() { return KeyPressed(); }
};

}  // namespace parlance
