// The caller's bytes between CP437 and UTF-8: what the door sends as
// characters turned into their glyphs' UTF-8 form, and what a UTF-8 terminal
// types turned back into CP437. Pure: no I/O.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parlance {

// Appends the UTF-8 form of CP437 output: bytes 0-31 stay the controls they
// are (escape sequences are made of them and of ASCII, so they pass as
// sent); every other byte becomes its glyph, 127 included.
void AppendCallerUtf8(std::string& out, std::string_view cp437);

// The door's output as a stream for a UTF-8 (xterm-class) terminal, made to
// show what a DOS terminal shows: glyphs as AppendCallerUtf8 gives them;
// every colour code that leaves a bold foreground of 30-37 also given its
// bright code (90-97), since such terminals may draw bold heavier without
// brightening it (VTE does by default); and a clear screen (ESC[2J, as a
// text screen may hold it) followed by a home unless a cursor position
// follows anyway, since they do not home on it. The boldness is followed
// across codes as the terminal follows it, and a code split between calls
// is held until it is complete.
class CallerUtf8Encoder {
 public:
  void Encode(std::string_view cp437, std::string& out);

 private:
  void Home(std::string& out);
  // Sends what is held; true when that was a clear screen.
  bool Flush(std::string& out);
  void Sgr(std::string& out);

  std::string pending_;  // ESC, '[' and the digits and ';' seen so far
  bool bold_ = false;
  int fg_ = 7;  // ANSI colour number of the foreground
  bool home_due_ = false;  // a clear went out and nothing has moved since
};

// The bytes a UTF-8 sequence that starts with `lead` has (2 to 4); 0 when
// the byte starts none (ASCII, a continuation byte, 0xF8-0xFF).
unsigned Utf8SequenceLength(uint8_t lead);
inline bool IsUtf8Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The CP437 byte above 127 whose glyph the whole of `sequence` spells as one
// UTF-8 character; nullopt for anything else (too short or long, broken,
// overlong, no such glyph).
std::optional<uint8_t> Cp437OfUtf8(std::string_view sequence);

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
  unsigned length_ = 0;  // bytes in the sequence under way
};

}  // namespace parlance
