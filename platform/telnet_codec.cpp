// Telnet framing over libtelnet, with the Enter folding the door expects.
#include "platform/telnet_codec.h"

#include <libtelnet.h>

namespace parlance {
namespace {

// Character mode: the door echoes and suppresses go-ahead; both sides may
// send 8-bit bytes. Everything else is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetCodec::TelnetCodec() : telnet_(telnet_init(kOptions, &TelnetCodec::OnEvent, 0, this)) {}

TelnetCodec::~TelnetCodec() {
  if (telnet_) telnet_free(telnet_);
}

void TelnetCodec::StartCharacterMode() {
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetCodec::Decode(std::string_view wire, std::string& data) {
  data_ = &data;
  telnet_recv(telnet_, wire.data(), wire.size());
  data_ = nullptr;
}

void TelnetCodec::Encode(std::string_view bytes) {
  telnet_send(telnet_, bytes.data(), bytes.size());
}

void TelnetCodec::Data(std::string_view bytes) {
  if (!data_) return;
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

void TelnetCodec::OnEvent(telnet_t*, telnet_event_t* ev, void* self) {
  auto* codec = static_cast<TelnetCodec*>(self);
  switch (ev->type) {
    case TELNET_EV_DATA:
      codec->Data(std::string_view(ev->data.buffer, ev->data.size));
      break;
    case TELNET_EV_SEND:
      codec->out_.append(ev->data.buffer, ev->data.size);
      break;
    default:
      // Commands, subnegotiations and protocol errors carry nothing for
      // the door; libtelnet answers negotiation itself.
      break;
  }
}

}  // namespace parlance
