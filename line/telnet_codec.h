// The telnet protocol on a caller's connection: the caller's bytes with
// commands, negotiation and subnegotiation taken out, the door's bytes with
// 0xFF doubled, and the door's side of option negotiation. Character mode
// (ECHO, SGA, BINARY) is all the door takes; every other option is refused,
// compression among them, so what comes in is never inflated. Pure: no
// descriptors, no I/O.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "line/telnet_parser.h"

namespace parlance {

class TelnetCodec final : private TelnetSink {
 public:
  // Asks for character mode: WILL ECHO, WILL SGA, DO SGA, WILL BINARY,
  // DO BINARY. The requests wait in Outgoing().
  void StartCharacterMode();
  // Bytes from the wire, in any cuts; the caller's data goes to `data`. An
  // Enter sent as CR NUL or CR LF arrives as one CR. Answers to the peer's
  // negotiation wait in Outgoing(). Every cutting of the same bytes gives
  // the same data and the same answers.
  void Decode(std::string_view wire, std::string& data);
  // The door's bytes in wire form, appended to Outgoing().
  void Encode(std::string_view bytes);
  // Wire bytes waiting to be written; the caller empties it.
  std::string& Outgoing() { return out_; }

 private:
  // Where each side of an option stands: off, asked for by the door and not
  // yet answered, or on. The door never asks to turn an option off.
  enum class Side : uint8_t { kOff, kAsked, kOn };

  void Data(std::string_view bytes) override;
  void Negotiation(uint8_t verb, uint8_t option) override;
  void Ask(uint8_t verb, uint8_t option);
  void Send(uint8_t verb, uint8_t option);

  TelnetParser parser_;
  Side ours_[256] = {};    // options the door performs (WILL/WONT)
  Side theirs_[256] = {};  // options the peer performs (DO/DONT)
  std::string out_;
  std::string* data_ = nullptr;
  bool after_cr_ = false;
};

}  // namespace parlance
