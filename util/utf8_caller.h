// The caller's bytes between CP437 and UTF-8: what the door sends as
// characters turned into their glyphs' UTF-8 form, and what a UTF-8 terminal
// types turned back into CP437. Pure: no I/O.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace parlance {

// Appends the UTF-8 form of CP437 output: bytes 0-31 stay the controls they
// are (escape sequences are made of them and of ASCII, so they pass as
// sent); every other byte becomes its glyph, 127 included.
void AppendCallerUtf8(std::string& out, std::string_view cp437);

// UTF-8 from the caller, a byte at a time, to CP437. A sequence split across
// reads decodes as it would whole. A character with no CP437 glyph (above
// 127), a byte that cannot start or continue a sequence, an overlong form
// and a sequence cut short by the next byte each become one '?'.
class Utf8Decoder {
 public:
  void Feed(uint8_t byte, std::string& out);
  bool Pending() const { return needed_ > 0; }

 private:
  void Finish(std::string& out);

  char32_t code_ = 0;
  int needed_ = 0;  // continuation bytes still to come
  int length_ = 0;  // bytes in the sequence under way
};

}  // namespace parlance
