// The UTF-8 wrapper around the caller's line.
#include "comm/utf8_port.h"

namespace parlance {

void Utf8Port::Transmit(std::string_view bytes) {
  encoded_.clear();
  encoder_.Encode(bytes, encoded_);
  line_->Transmit(encoded_);
}

bool Utf8Port::CharReady() {
  // Reads only what the line already has, so a character split across reads
  // waits for its rest in the decoder and no call ever blocks.
  while (taken_ == decoded_.size() && line_->CharReady()) {
    if (taken_ > 0) decoded_.clear(), taken_ = 0;
    decoder_.Feed(line_->Receive(), decoded_);
  }
  return taken_ < decoded_.size();
}

uint8_t Utf8Port::Receive() {
  if (!CharReady()) return 0;
  return uint8_t(decoded_[taken_++]);
}

}  // namespace parlance
