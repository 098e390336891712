// The telnet grammar on the receiving side: data bytes, IAC commands, option
// negotiation and subnegotiations, told apart wherever the reads cut them.
// Knows no option and keeps nothing but its state between bytes: what any
// command means is for the sink to decide.
#pragma once
#include <cstdint>
#include <string_view>

namespace parlance {

namespace telnet {
inline constexpr uint8_t kSe = 240, kNop = 241, kSb = 250, kWill = 251, kWont = 252,
                         kDo = 253, kDont = 254, kIac = 255;
}  // namespace telnet

class TelnetSink {
 public:
  virtual ~TelnetSink() = default;
  // A run of the peer's data bytes, IAC IAC already undone.
  virtual void Data(std::string_view bytes) = 0;
  // IAC WILL/WONT/DO/DONT option.
  virtual void Negotiation(uint8_t verb, uint8_t option) = 0;
  // Any other two-byte command (NOP, AYT, a stray SE, ...).
  virtual void Command(uint8_t) {}
  // IAC SB option ... IAC SE, complete. Its contents are not kept: the
  // door takes no option that has any.
  virtual void Subnegotiation(uint8_t) {}
};

class TelnetParser {
 public:
  // Feeds wire bytes; the state carries over to the next call, so any
  // cutting of the same bytes gives the same events.
  void Feed(std::string_view wire, TelnetSink& sink);

 private:
  enum class State : uint8_t { kData, kIac, kOption, kSbOption, kSb, kSbIac };
  // Handles the byte after an IAC outside a subnegotiation.
  void AfterIac(uint8_t b, TelnetSink& sink);

  State state_ = State::kData;
  uint8_t verb_ = 0;       // the WILL/WONT/DO/DONT awaiting its option
  uint8_t sb_option_ = 0;  // the option of the subnegotiation under way
};

}  // namespace parlance
