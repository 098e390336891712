// Fuzzes what a UTF-8 caller's terminal sends: the decoder never gives more
// bytes than came in and turns the door's own UTF-8 output back into what
// the door sent, and one whole sequence is judged as the decoder reads it;
// the stream encoder (text screens pass through it) gives the same whether
// split or whole and loses nothing, adding only colour numbers and homes;
// the cursor-report reader never reports a column past its four digits.
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/caller_charset.h"
#include "util/utf8_caller.h"

#define FUZZ_TARGET_NAME "fuzz_utf8_caller"
#include "tests/fuzz/fuzz_check.h"

using namespace parlance;

namespace {

std::string Decode(std::string_view bytes) {
  parlance::Utf8Decoder d;
  std::string out;
  for (char c : bytes) d.Feed(uint8_t(c), out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(Decode(bytes).size() <= size, "more out than in");
  // One sequence judged whole (a CP437 line's keys) agrees with the decoder.
  if (const auto c = Cp437OfUtf8(bytes))
    Check(*c >= 0x80 && Decode(bytes) == std::string(1, char(*c)), "one sequence decoded two ways");

  std::string wire;
  AppendCallerUtf8(wire, bytes);
  std::string expected(bytes);
  for (char& c : expected)
    if (c == '\x7f') c = '?';
  Check(Decode(wire) == expected, "the door's own output did not come back");

  CallerUtf8Encoder whole, split;
  std::string encoded, pieces;
  whole.Encode(bytes, encoded);
  split.Encode(bytes.substr(0, size / 2), pieces);
  split.Encode(bytes.substr(size / 2), pieces);
  Check(encoded == pieces, "a split changed the stream");
  // A code still open at the end is held for its rest: a line end lets it go.
  whole.Encode("\n", encoded);
  expected += '\n';
  const std::string back = Decode(encoded);
  std::size_t at = 0;
  for (char c : back) {
    if (at < expected.size() && c == expected[at])
      ++at;
    else
      Check((c >= '0' && c <= '9') || c == ';' || c == '\x1b' || c == '[' || c == 'H',
            "the stream gained more than colour numbers and homes");
  }
  Check(at == expected.size(), "the stream lost bytes");

  CursorReportReader reader;
  for (uint8_t b : bytes)
    if (auto column = reader.Feed(b)) Check(*column >= 0 && *column <= 9999, "column out of range");
  return 0;
}
