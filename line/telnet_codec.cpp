// Telnet for the door: the option rules over the grammar of telnet_parser,
// with the Enter folding the door expects.
#include "line/telnet_codec.h"

namespace parlance {
namespace {

using namespace telnet;

constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3;

// Character mode: the door echoes and suppresses go-ahead; both sides may
// send 8-bit bytes. The peer may not echo (the door does). Nothing else is
// taken: an option the door does not speak (compression above all, which
// would have it inflate whatever the caller sends) is refused.
bool WeMay(uint8_t option) { return option == kEcho || option == kSga || option == kBinary; }
bool TheyMay(uint8_t option) { return option == kSga || option == kBinary; }

}  // namespace

void TelnetCodec::Send(uint8_t verb, uint8_t option) {
  out_ += char(kIac);
  out_ += char(verb);
  out_ += char(option);
}

void TelnetCodec::Ask(uint8_t verb, uint8_t option) {
  Side& side = verb == kWill ? ours_[option] : theirs_[option];
  if (side != Side::kOff) return;
  side = Side::kAsked;
  Send(verb, option);
}

void TelnetCodec::StartCharacterMode() {
  Ask(kWill, kEcho);
  Ask(kWill, kSga);
  Ask(kDo, kSga);
  Ask(kWill, kBinary);
  Ask(kDo, kBinary);
}

// Answers as RFC 1143 has it, for a side that only ever asks for options:
// an answer to the door's own request is not answered again, a request is
// answered once per change, so two ends never loop, and every reply is no
// longer than the command that caused it.
void TelnetCodec::Negotiation(uint8_t verb, uint8_t option) {
  const bool on = verb == kWill || verb == kDo;
  const bool theirs = verb == kWill || verb == kWont;
  Side& side = theirs ? theirs_[option] : ours_[option];
  const uint8_t yes = theirs ? kDo : kWill, no = theirs ? kDont : kWont;
  if (on) {
    if (side == Side::kOn) return;
    if (side == Side::kAsked) {
      side = Side::kOn;
    } else if (theirs ? TheyMay(option) : WeMay(option)) {
      side = Side::kOn;
      Send(yes, option);
    } else {
      Send(no, option);
    }
  } else {
    if (side == Side::kOn) Send(no, option);
    side = Side::kOff;  // a refusal of the door's request needs no answer
  }
}

void TelnetCodec::Decode(std::string_view wire, std::string& data) {
  data_ = &data;
  parser_.Feed(wire, *this);
  data_ = nullptr;
}

void TelnetCodec::Encode(std::string_view bytes) {
  for (char c : bytes) {
    out_ += c;
    if (uint8_t(c) == kIac) out_ += c;
  }
}

void TelnetCodec::Data(std::string_view bytes) {
  for (char c : bytes) {
    // The CR is passed on at once; what follows it is dropped when it only
    // completes the telnet end of line.
    if (after_cr_ && (c == '\0' || c == '\n')) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    data_->push_back(c);
  }
}

}  // namespace parlance
