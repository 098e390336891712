// String helpers: each one against a table of inputs and results.
#include "util/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace parlance {
namespace {

// Runs the string helpers over tables of inputs and exact results. TextCase gives the helpers that
// take one string a common shape, so a single loop can call them all, and its name serves only the
// failure message. Helpers with more arguments or another result type have tables or direct checks
// of their own. A result limit of 255 characters shows up in several of them.
struct TextCase {
  const char* name;
  std::function<std::string(std::string_view)> fn;
  std::string in;
  std::string out;
};

TEST(TextHelpers, OneArgumentHelpers) {
  const std::string hundred(100, 'w');
  // Only ASCII letters change case, so bytes from 0x80 up pass through. FirstWord does not trim,
  // hence the empty result for " abc". A word of 100 letters comes back from TrailingWord as 80;
  // the letters are all alike, so the row fixes the length and not which end is dropped. A path
  // already 255 long gets no slash, as there is no room for it.
  const std::vector<TextCase> cases = {
      {"UpperCase", UpperCase, "abc XyZ 1", "ABC XYZ 1"},
      {"UpperCase keeps high bytes", UpperCase, "\x82\xe1z", "\x82\xe1Z"},
      {"LowerCase", LowerCase, "ABC xYz", "abc xyz"},
      {"LowerCase keeps high bytes", LowerCase, "\x90\x8e", "\x90\x8e"},
      {"ProperCase", ProperCase, "hELLO wORLD", "Hello World"},
      {"ProperCase leading space", ProperCase, " x", " X"},
      {"ProperCase only spaces split", ProperCase, "mary-ann smith", "Mary-ann Smith"},
      {"ProperCase trailing space", ProperCase, "ab ", "Ab "},
      {"ProperCase empty", ProperCase, "", ""},
      {"FirstWord", FirstWord, "abc def", "abc"},
      {"FirstWord one word", FirstWord, "abc", "abc"},
      {"FirstWord leading space", FirstWord, " abc", ""},
      {"TrailingWord", TrailingWord, "hello world", "world"},
      {"TrailingWord one word", TrailingWord, "hello", ""},
      {"TrailingWord trailing space", TrailingWord, "hello ", ""},
      {"TrailingWord empty", TrailingWord, "", ""},
      {"TrailingWord long word", TrailingWord, "x " + hundred, hundred.substr(20)},
      {"CollapseSpaces", CollapseSpaces, "  a   b  ", "a b"},
      {"CollapseSpaces only spaces", CollapseSpaces, "   ", ""},
      {"CollapseSpaces keeps tabs", CollapseSpaces, "\ta  \tb", "\ta \tb"},
      {"CollapseSpaces empty", CollapseSpaces, "", ""},
      {"WithTrailingSlash empty", WithTrailingSlash, "", ""},
      {"WithTrailingSlash appends", WithTrailingSlash, "/bbs/doors", "/bbs/doors/"},
      {"WithTrailingSlash already there", WithTrailingSlash, "/bbs/doors/", "/bbs/doors/"},
      {"WithTrailingSlash full path", WithTrailingSlash, std::string(255, 'p'), std::string(255, 'p')},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.name << " of '" << c.in << "'";
}

TEST(TextHelpers, ResultsAreCutTo255) {
  const std::string long_text(300, 'a');
  EXPECT_EQ(UpperCase(long_text).size(), 255u);
  EXPECT_EQ(CollapseSpaces(long_text).size(), 255u);
  EXPECT_EQ(Cut("abcdef", 3), "abc");
  EXPECT_EQ(Cut("ab", 3), "ab");
}

TEST(TextHelpers, ExpandPath) {
  struct Case { std::string path, cwd, out; };
  // An empty path stays empty instead of becoming the current folder. In "/var/../etc//x" the ".."
  // takes var away again and the empty part is skipped, giving "/etc/x". Going up past the root
  // stays at the root, and a slash that ends the input is kept.
  const std::vector<Case> cases = {
      {"", "/home/bbs", ""},
      {"doors", "/home/bbs", "/home/bbs/doors"},
      {"Doors/Parlance/", "/home/bbs", "/home/bbs/Doors/Parlance/"},
      {"./a/./b", "/home/bbs/", "/home/bbs/a/b"},
      {"../Logs", "/home/bbs", "/home/Logs"},
      {"/var/../etc//x", "/home/bbs", "/etc/x"},
      {"../../../..", "/home/bbs", "/"},
      {".", "/home/bbs", "/home/bbs"},
      {"/", "/home/bbs", "/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandPath(c.path, c.cwd), c.out) << "'" << c.path << "' in " << c.cwd;
}

TEST(TextHelpers, StrToIntAndIntToStr) {
  struct Case { std::string in; int32_t out; };
  // The whole text must be a number: "12a" gives 0, not 12. Leading spaces are skipped, trailing
  // ones are not. "$" marks hexadecimal and follows the sign, so "$1f" is 16 + 15 = 31 and "-$10"
  // is -16. Values outside 32 bits also give 0, so a caller cannot tell bad input from a real
  // zero.
  const std::vector<Case> cases = {
      {"  42", 42}, {"-7", -7}, {"+9", 9}, {"", 0}, {"   ", 0}, {"12a", 0}, {"2400x", 0},
      {"42 ", 0}, {"-", 0}, {"$", 0}, {"$1f", 31}, {"$FF", 255}, {"-$10", -16}, {"$g", 0},
      {"2147483647", 2147483647}, {"2147483648", 0}, {"-2147483648", INT32_MIN},
      {"-2147483649", 0}, {"99999999999999999999", 0}, {"115200", 115200},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.in), c.out) << "'" << c.in << "'";
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(0), "0");
  // The one value whose positive counterpart does not fit in 32 bits, so plain negation would
  // overflow.
  EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
}

TEST(TextHelpers, Number16) {
  // Stricter than StrToInt: digits only, with no sign, space or "$". Bad input gives nullopt,
  // which keeps it apart from a real 0.
  const struct {
    const char* in;
    std::optional<uint16_t> out;
  } cases[] = {{"7", 7}, {"0", 0}, {"0012", 12}, {"65535", 65535}, {"65536", std::nullopt},
               {"99999999999", std::nullopt}, {"", std::nullopt}, {" 7", std::nullopt}, {"7 ", std::nullopt},
               {"-1", std::nullopt}, {"+1", std::nullopt}, {"x7", std::nullopt}, {"$10", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(Number16(c.in), c.out) << "'" << c.in << "'";
}

TEST(TextHelpers, PadRight) {
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  // The width is exact, so longer text is cut as well as shorter text filled.
  EXPECT_EQ(PadRight("abcdef", 3), "abc");
  EXPECT_EQ(PadRight("abc", 0), "");
  EXPECT_EQ(PadRight("", 255), std::string(255, ' '));
}

TEST(TextHelpers, RepeatChar) {
  EXPECT_EQ(RepeatChar(3, '-', false), "---");
  // With true the result is three bytes whatever the count: 25, the character, then the count as
  // one byte.
  EXPECT_EQ(RepeatChar(3, '-', true), std::string("\x19-\x03"));
  EXPECT_EQ(RepeatChar(0, '-', false), "");
  EXPECT_EQ(RepeatChar(79, char(205), false), std::string(79, char(205)));
  // 200 does not fit a signed char, so the count byte must be compared as char(200).
  EXPECT_EQ(RepeatChar(200, 'x', true), (std::string{char(25), 'x', char(200)}));
}

}  // namespace
}  // namespace parlance
