// The telnet receive grammar as a byte-at-a-time state machine.
#include "line/telnet_parser.h"

namespace parlance {

using namespace telnet;

void TelnetParser::AfterIac(uint8_t b, TelnetSink& sink) {
  switch (b) {
    case kWill: case kWont: case kDo: case kDont:
      verb_ = b;
      state_ = State::kOption;
      return;
    case kSb:
      state_ = State::kSbOption;
      return;
    default:
      // IAC IAC is handled by the caller; everything else is a command of
      // its own, whether or not the protocol names it.
      sink.Command(b);
      state_ = State::kData;
      return;
  }
}

void TelnetParser::Feed(std::string_view wire, TelnetSink& sink) {
  std::size_t run = 0;  // start of the data run not yet handed on
  for (std::size_t i = 0; i < wire.size(); ++i) {
    const uint8_t b = uint8_t(wire[i]);
    switch (state_) {
      case State::kData:
        if (b != kIac) continue;  // the run goes on
        if (i > run) sink.Data(wire.substr(run, i - run));
        state_ = State::kIac;
        break;
      case State::kIac:
        if (b == kIac) {
          sink.Data(wire.substr(i, 1));  // the second IAC is the data byte
          state_ = State::kData;
        } else {
          AfterIac(b, sink);
        }
        break;
      case State::kOption:
        sink.Negotiation(verb_, b);
        state_ = State::kData;
        break;
      case State::kSbOption:
        sb_option_ = b;
        state_ = State::kSb;
        break;
      case State::kSb:
        if (b == kIac) state_ = State::kSbIac;
        break;
      case State::kSbIac:
        if (b == kSe) {
          sink.Subnegotiation(sb_option_);
          state_ = State::kData;
        } else if (b == kIac) {
          state_ = State::kSb;  // an escaped 0xFF inside
        } else {
          // A command inside a subnegotiation: the peer never finished it.
          // It is dropped and the command taken, so a broken one cannot
          // swallow the rest of the session.
          AfterIac(b, sink);
        }
        break;
    }
    run = i + 1;
  }
  if (state_ == State::kData && wire.size() > run) sink.Data(wire.substr(run));
}

}  // namespace parlance
