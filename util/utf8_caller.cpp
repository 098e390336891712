// CP437 to UTF-8 for the caller's terminal and back.
#include "util/utf8_caller.h"

#include <algorithm>

#include "util/cp437.h"

namespace parlance {
namespace {

constexpr char kUnknown = '?';

// The smallest code point each sequence length may carry: anything below is
// an overlong form, which would smuggle ASCII (controls too) past the decoder.
constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};

constexpr char kEsc = '\x1b';
// A colour code longer than this is no colour code the door sends: it goes
// out as it came.
constexpr std::size_t kMaxSgr = 64;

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

void CallerUtf8Encoder::Encode(std::string_view cp437, std::string& out) {
  for (char c : cp437) {
    if (pending_.empty()) {
      if (c == kEsc) {
        pending_ = c;
        continue;
      }
      Home(out);
      AppendCallerUtf8(out, std::string_view(&c, 1));
      continue;
    }
    const bool param = (c >= '0' && c <= '9') || c == ';';
    if (pending_.size() == 1 && c == '[') {
      pending_ += c;
    } else if (pending_.size() > 1 && param && pending_.size() < kMaxSgr) {
      pending_ += c;
    } else if (pending_.size() > 1 && c == 'm') {
      Home(out);
      Sgr(out);
    } else if (pending_.size() > 1 && (c == 'H' || c == 'J')) {
      pending_ += c;
      // A cursor position of its own makes the home after a clear needless.
      if (c == 'H') home_due_ = false;
      home_due_ = Flush(out);
    } else {
      // Not a code looked into: everything held goes out unchanged, and
      // this byte is looked at afresh.
      Flush(out);
      Encode(std::string_view(&c, 1), out);
    }
  }
}

void CallerUtf8Encoder::Home(std::string& out) {
  if (home_due_) out += "\x1b[H";
  home_due_ = false;
}

bool CallerUtf8Encoder::Flush(std::string& out) {
  Home(out);
  const bool clear = pending_ == "\x1b[2J";
  out += pending_;
  pending_.clear();
  return clear;
}

void CallerUtf8Encoder::Sgr(std::string& out) {
  std::string params = pending_.substr(2), rewritten;
  pending_.clear();
  bool bright_sent = false, touched = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(params.find(';', start), params.size());
    const std::string_view token(params.data() + start, end - start);
    int value = 0;
    for (char d : token) value = std::min(value * 10 + (d - '0'), 1000);
    if (start > 0) rewritten += ';';
    rewritten += token;
    if (value == 0) {
      bold_ = false, fg_ = 7, touched = true;
    } else if (value == 1 || value == 22) {
      bright_sent = false, bold_ = value == 1, touched = true;
    } else if ((value >= 30 && value <= 37) || value == 39) {
      fg_ = value == 39 ? 7 : value - 30, touched = true, bright_sent = bold_;
      if (bold_) rewritten += ";9" + std::to_string(fg_);
    }
    if (end == params.size()) break;
    start = end + 1;
  }
  if (touched && bold_ && !bright_sent) rewritten += ";9" + std::to_string(fg_);
  out += std::string(1, kEsc) + "[" + rewritten + "m";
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
