// Code page 437 glyphs as Unicode, and CP437 text as UTF-8 for the terminal.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parlance {

// The glyph a PC screen shows for the byte; 0 shows as a blank.
char32_t Cp437ToUnicode(uint8_t c);
// The CP437 byte whose glyph is the code point; nullopt when there is none.
// Control codes below 32 and 127 map to themselves (they are keys, not glyphs).
std::optional<uint8_t> UnicodeToCp437(char32_t u);
void AppendUtf8(std::string& out, char32_t u);
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace parlance
