// CP437 to UTF-8 for the caller's terminal and back.
#include "util/utf8_caller.h"

#include "util/cp437.h"

namespace parlance {
namespace {

constexpr char kUnknown = '?';

// The smallest code point each sequence length may carry: anything below is
// an overlong form, which would smuggle ASCII (controls too) past the decoder.
constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};

}  // namespace

void AppendCallerUtf8(std::string& out, std::string_view cp437) {
  for (char c : cp437) {
    const uint8_t b = uint8_t(c);
    if (b < 0x20)
      out += c;
    else
      AppendUtf8(out, Cp437ToUnicode(b));
  }
}

void Utf8Decoder::Finish(std::string& out) {
  const char32_t u = code_;
  const bool valid = u >= kMinimum[length_] && u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
  const auto cp = valid ? UnicodeToCp437(u) : std::nullopt;
  out += cp ? char(*cp) : kUnknown;
}

void Utf8Decoder::Feed(uint8_t b, std::string& out) {
  if (needed_ > 0) {
    if ((b & 0xC0) == 0x80) {
      code_ = (code_ << 6) | (b & 0x3F);
      if (--needed_ == 0) Finish(out);
      return;
    }
    // Cut short: the broken sequence is one unknown character, and this
    // byte starts afresh.
    needed_ = 0;
    out += kUnknown;
  }
  if (b < 0x80) {
    out += char(b);
  } else if ((b & 0xE0) == 0xC0) {
    code_ = b & 0x1F, needed_ = 1, length_ = 2;
  } else if ((b & 0xF0) == 0xE0) {
    code_ = b & 0x0F, needed_ = 2, length_ = 3;
  } else if ((b & 0xF8) == 0xF0) {
    code_ = b & 0x07, needed_ = 3, length_ = 4;
  } else {
    out += kUnknown;  // a lone continuation byte, or 0xF8-0xFF
  }
}

}  // namespace parlance
