// The telnet protocol on a caller's connection, handled by libtelnet: the
// caller's bytes with commands, negotiation and subnegotiation taken out, and
// the door's bytes with 0xFF doubled. Pure: no descriptors, no I/O.
#pragma once
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace parlance {

class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Asks for character mode: WILL ECHO, WILL SGA, DO SGA, WILL BINARY,
  // DO BINARY. The requests wait in Outgoing().
  void StartCharacterMode();
  // Bytes from the wire, in any cuts; the caller's data goes to `data`. An
  // Enter sent as CR NUL or CR LF arrives as one CR. Answers to the peer's
  // negotiation (other options are refused) wait in Outgoing().
  void Decode(std::string_view wire, std::string& data);
  // The door's bytes in wire form, appended to Outgoing().
  void Encode(std::string_view bytes);
  // Wire bytes waiting to be written; the caller empties it.
  std::string& Outgoing() { return out_; }

 private:
  static void OnEvent(telnet_t*, telnet_event_t* ev, void* self);
  void Data(std::string_view bytes);

  telnet_t* telnet_;
  std::string out_;
  std::string* data_ = nullptr;
  bool after_cr_ = false;
};

}  // namespace parlance
