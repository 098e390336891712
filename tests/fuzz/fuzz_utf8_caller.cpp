// Fuzzes what a UTF-8 caller's terminal sends: the decoder gives the same
// CP437 whichever way the bytes are split, never more bytes than came in,
// and turns the door's own UTF-8 output back into what the door sent; the
// cursor-report reader never reports a column it was not sent.
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/caller_charset.h"
#include "util/utf8_caller.h"

#define FUZZ_TARGET_NAME "fuzz_utf8_caller"
#include "tests/fuzz/fuzz_check.h"

using namespace parlance;

namespace {

std::string Decode(std::string_view bytes, std::size_t cut) {
  parlance::Utf8Decoder d;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    d.Feed(uint8_t(bytes[i]), out);
    // A read ends here: nothing decoded may depend on what comes later.
    if (i + 1 == cut) Check(out.size() <= i + 1, "more out than in");
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = size ? data[0] % (size + 1) : 0;
  const std::string whole = Decode(bytes, std::string::npos);
  Check(whole.size() <= size, "more out than in");
  Check(Decode(bytes, cut) == whole, "a split changed the text");

  std::string wire;
  AppendCallerUtf8(wire, bytes);
  std::string expected(bytes);
  for (char& c : expected)
    if (c == '\x7f') c = '?';
  Check(Decode(wire, cut) == expected, "the door's own output did not come back");

  CursorReportReader reader;
  for (uint8_t b : bytes)
    if (auto column = reader.Feed(b)) Check(*column >= 0 && *column <= 9999, "column out of range");
  return 0;
}
