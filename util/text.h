// String helpers on CP437 text held in std::string: case, words, spaces,
// padding, number conversion and path tidying. All pure; results are cut to
// 255 characters unless a smaller capacity is given.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parlance {

constexpr std::size_t kMaxText = 255;

// Cuts a text to the capacity of the field that stores it.
std::string Cut(std::string_view s, std::size_t capacity = kMaxText);

// The path with one trailing "/" (the directory separator).
std::string WithTrailingSlash(std::string_view path);
// Makes a relative path absolute against cwd and resolves "." and "..";
// case is kept. An empty path stays empty.
std::string ExpandPath(std::string_view path, std::string_view cwd);

std::string IntToStr(int32_t value);
int32_t StrToInt(std::string_view text);
// Digits alone, 0 to 65535: their value; anything else (signs, blanks,
// letters, nothing, more) is no number.
std::optional<uint16_t> Number16(std::string_view text);

std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
std::string ProperCase(std::string_view text);
std::string FirstWord(std::string_view text);
std::string TrailingWord(std::string_view text);
std::string CollapseSpaces(std::string_view text);
std::string PadRight(std::string_view text, uint8_t width);
// The Avatar repeat code (25, ch, count) for Avatar callers, else a literal run.
std::string RepeatChar(uint8_t count, char ch, bool avatar);

}  // namespace parlance
