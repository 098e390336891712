// String helpers on CP437 text: case, words, spaces, padding, numbers, paths.
#include "util/text.h"

#include <limits>
#include <vector>

namespace parlance {

namespace {

// Changes ASCII letters alone, whatever the locale; CP437 accented letters, which lie above 127,
// pass through as they are.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Gives 0 to 15, or -1 for a character that is no hex digit, which StrToInt takes as a failure.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Upper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Cut(std::string_view s, std::size_t capacity) {
  return std::string(s.substr(0, capacity));
}

// Keeps the DOS name; the separator it appends is '/'.
std::string WithTrailingSlash(std::string_view path) {
  std::string out = Cut(path);
  // An empty path stays empty, so it does not turn into the root. A path already at 255 characters
  // gets no slash, which keeps the result within the limit.
  if (!out.empty() && out.back() != '/' && out.size() < kMaxText) out += '/';
  return out;
}

// Splits the joined path at each slash and rebuilds it from the parts that remain: "../b/" against
// "/x/y" becomes "/x/y/../b/", leaves x and b, and gives "/x/b/". It works on the text alone and
// does not look at the disk.
std::string ExpandPath(std::string_view path, std::string_view cwd) {
  // Must come first: front() and back() below need at least one character.
  if (path.empty()) return {};
  std::string full;
  if (path.front() == '/') {
    full = path;
  } else {
    full = cwd;
    full += '/';
    full += path;
  }
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // The position may equal the size, as after a final slash; that yields an empty part, which is
  // skipped, and the next step ends the loop.
  while (pos <= full.size()) {
    std::size_t end = full.find('/', pos);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(pos, end - pos);
    if (part == "..") {
      // At the root there is nothing to remove, so an extra ".." is ignored.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    pos = end + 1;
  }
  std::string out = "/";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  // A directory typed with its separator keeps it, as the DOS expansion did.
  if (!parts.empty() && path.back() == '/') out += '/';
  return Cut(out);
}

std::string IntToStr(int32_t value) { return std::to_string(value); }

std::optional<uint16_t> Number16(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + uint32_t(c - '0');
    // Checked after each digit, so value stays below 655360 and cannot overflow however long the
    // text is. Leading zeros are accepted.
    if (value > 65535) return std::nullopt;
  }
  return uint16_t(value);
}

// Reads blanks, one sign, an optional $ for hex, then digits to the end: " -$1F" is -31. Text that
// does not fit this form gives 0, even for a trailing blank, so callers cannot tell a failure from
// a real zero.
int32_t StrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return 0;
  // The magnitude may reach 2^31 for the most negative value.
  const int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0);
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    int d = base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (d < 0) return 0;
    value = value * base + d;
    // Stopping here keeps value at 2^31 or less before the next step, so the 64-bit product cannot
    // overflow. "2147483648" gives 0, but with a minus it is the lowest int32_t.
    if (value > limit) return 0;
  }
  // Negated while still 64 bits wide, because 2^31 itself does not fit in int32_t.
  return int32_t(negative ? -value : value);
}

std::string UpperCase(std::string_view text) {
  std::string out = Cut(text);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out = Cut(text);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string ProperCase(std::string_view text) {
  std::string out = LowerCase(text);
  if (!out.empty()) out[0] = Upper(out[0]);
  // Just a space starts a new word: "o'neil-smith" becomes "O'neil-smith". Writing i + 1 on the
  // left keeps an empty text from wrapping the unsigned size.
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i] == ' ') out[i + 1] = Upper(out[i + 1]);
  return out;
}

// Text that starts with a space gives an empty word.
std::string FirstWord(std::string_view text) {
  std::size_t space = text.find(' ');
  return Cut(space == std::string_view::npos ? text : text.substr(0, space));
}

// Without a space the result is empty, where FirstWord gives the whole text. A word over 80
// characters keeps its last 80.
std::string TrailingWord(std::string_view text) {
  constexpr std::size_t kMaxWord = 80;
  std::size_t space = text.rfind(' ');
  if (space == std::string_view::npos) return {};
  std::string_view word = text.substr(space + 1);
  if (word.size() > kMaxWord) word = word.substr(word.size() - kMaxWord);
  return std::string(word);
}

std::string CollapseSpaces(std::string_view text) {
  std::string out;
  bool pending_space = false;
  for (char c : text) {
    if (c == ' ') {
      // A space is only noted here and written before the next other character, so leading and
      // trailing ones vanish: "  a  b " becomes "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out += c;
  }
  return Cut(out);
}

std::string PadRight(std::string_view text, uint8_t width) {
  // Cutting first means the resize can only add blanks, so the result is exactly width characters.
  std::string out = Cut(text, width);
  out.resize(width, ' ');
  return out;
}

std::string RepeatChar(uint8_t count, char ch, bool avatar) {
  // The braces make a list of three characters, with the count sent as a raw byte; the parentheses
  // below select the count-and-character constructor instead.
  if (avatar) return std::string{char(25), ch, char(count)};
  return std::string(count, ch);
}

}  // namespace parlance
