// Word delimiters, the word moves of the field editor and its proper case.
#include "config_editor/field_editor.h"
#include "util/text.h"

namespace parlance {

// The quote test comes before the ranges because ' (39) and ` (96) lie inside them. Digits,
// letters, control bytes other than tab, and bytes from 127 up are not delimiters.
bool IsWordDelimiter(uint8_t c) {
  if (c == ' ' || c == '\t') return true;
  if (c == '\'' || c == '`') return false;
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// Lowercases everything first, so "mary-ann O'BRIEN" becomes "Mary-Ann O'brien": the hyphen starts
// a new word, the apostrophe does not.
std::string FieldProperCase(std::string_view text) {
  std::string s = LowerCase(text);
  auto upper = [](char& c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  };
  if (!s.empty()) upper(s[0]);
  for (std::size_t i = 1; i < s.size(); ++i)
    if (IsWordDelimiter(uint8_t(s[i - 1]))) upper(s[i]);
  return s;
}

namespace {
bool DelimAt(std::string_view text, int p) { return IsWordDelimiter(uint8_t(text[std::size_t(p - 1)])); }
}  // namespace

// Positions count from 1. In "one two", 7 steps to 6, runs back to the blank at 4 and gives 5.
int WordLeft(std::string_view text, int p) {
  const int len = int(text.size());
  if (len == 0) return 1;
  if (p < 1) p = 1;
  if (p > len) p = len;
  if (p > 1) --p;
  while (DelimAt(text, p) && p > 1) --p;
  while (!DelimAt(text, p) && p > 1) --p;
  if (p > 1) ++p;
  return p;
}

// In "one two", 1 gives 5. A move that stops on the last character gives len + 1, the place after
// the text.
int WordRight(std::string_view text, int p) {
  const int len = int(text.size());
  if (len == 0) return 1;
  if (p < 1) p = 1;
  if (p > len) p = len;
  if (p < len) ++p;
  while (!DelimAt(text, p) && p < len) ++p;
  while (DelimAt(text, p) && p < len) ++p;
  if (p == len) ++p;
  return p;
}

}  // namespace parlance
