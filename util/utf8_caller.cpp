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

// The CP437 byte of a decoded character, when the form it came in was valid.
std::optional<uint8_t> Cp437Of(char32_t u, unsigned length) {
  const bool valid = u >= kMinimum[length] && u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
  return valid ? UnicodeToCp437(u) : std::nullopt;
}

// The bits a lead byte of a sequence so long carries.
char32_t LeadBits(uint8_t lead, unsigned length) { return lead & (0x7F >> length); }

}  // namespace

unsigned Utf8SequenceLength(uint8_t lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

std::optional<uint8_t> Cp437OfUtf8(std::string_view sequence) {
  const unsigned length = sequence.empty() ? 0 : Utf8SequenceLength(uint8_t(sequence[0]));
  if (length == 0 || sequence.size() != length) return std::nullopt;
  char32_t u = LeadBits(uint8_t(sequence[0]), length);
  for (char c : sequence.substr(1)) {
    if (!IsUtf8Continuation(uint8_t(c))) return std::nullopt;
    u = (u << 6) | (uint8_t(c) & 0x3F);
  }
  return Cp437Of(u, length);
}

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
  const auto cp = Cp437Of(code_, length_);
  out += cp ? char(*cp) : kUnknown;
}

void Utf8Decoder::Feed(uint8_t b, std::string& out) {
  if (needed_ > 0) {
    if (IsUtf8Continuation(b)) {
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
  } else if (const unsigned length = Utf8SequenceLength(b)) {
    code_ = LeadBits(b, length), length_ = length, needed_ = int(length) - 1;
  } else {
    out += kUnknown;  // a lone continuation byte, or 0xF8-0xFF
  }
}

}  // namespace parlance
