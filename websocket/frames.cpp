// The client frames' grammar, checked as the bytes come: every rule is
// applied at the first byte that can break it, and a message is handed on
// only when whole, so the events are the same however the bytes are split.
#include "websocket/frames.h"

#include <algorithm>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace parlance::websocket {
namespace {

// Bytes go into FrameDecoder::Feed and events come out at the sink. Feed gathers a header byte by
// byte through Header, then passes payload runs to Payload, which unmasks them into message_ or
// control_, and FrameDone reports the finished frame or waits for the next fragment. Control
// frames have their own buffer because they may arrive between the fragments of a message. Any
// broken rule goes through Fail, which sets over_ and stops the decoder for good. The encoders
// below share Head and keep no state.
bool IsControl(uint8_t op) { return op & 0x8; }
bool IsKnown(uint8_t op) { return op <= 0x2 || (op >= 0x8 && op <= 0xA); }

// The codes a peer may put in a close frame: the ones RFC 6455 and its
// registry define for the wire, and those for libraries and applications.
bool CloseCodeAllowed(uint16_t code) {
  // 1004 to 1006 and 1015 are left out, so a peer cannot send 1005 and have it taken for
  // kCloseNoStatus, which means that no code came.
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

bool IsUtf8(std::string_view text) {
  uint32_t state = 0;
  for (char c : text) state = Utf8Step(state, static_cast<unsigned char>(c));
  // A text cut off inside a character leaves a state other than 0 and is refused too.
  return state == 0;
}

// Packs the continuation bytes still needed and the range allowed for the next one: Expect(2,
// 0xA0, 0xBF) is 0x2A0BF. With need at least 1 the value is 0x10000 or more, so it never equals 0
// or kUtf8Reject.
uint32_t Expect(uint32_t need, uint32_t lo, uint32_t hi) { return need << 16 | lo << 8 | hi; }

std::string Head(Opcode op, std::size_t size, bool fin, bool masked) {
  std::string h;
  h += char((fin ? 0x80 : 0) | uint8_t(op));
  const char mask_bit = masked ? char(0x80) : 0;
  if (size < 126) {
    h += char(mask_bit | char(size));
  } else if (size <= 0xFFFF) {
    // Lengths go high byte first: 300 becomes 126, 0x01, 0x2C.
    h += char(mask_bit | 126);
    h += char(size >> 8);
    h += char(size);
  } else {
    h += char(mask_bit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) h += char(uint64_t(size) >> shift);
  }
  return h;
}

}  // namespace

uint32_t Utf8Step(uint32_t state, unsigned char b) {
  if (state == kUtf8Reject) return kUtf8Reject;
  if (state == 0) {
    if (b < 0x80) return 0;
    if (b >= 0xC2 && b <= 0xDF) return Expect(1, 0x80, 0xBF);
    if (b == 0xE0) return Expect(2, 0xA0, 0xBF);                // no overlong forms
    if (b == 0xED) return Expect(2, 0x80, 0x9F);                // no surrogates
    if (b >= 0xE1 && b <= 0xEF) return Expect(2, 0x80, 0xBF);
    if (b == 0xF0) return Expect(3, 0x90, 0xBF);                // no overlong forms
    if (b >= 0xF1 && b <= 0xF3) return Expect(3, 0x80, 0xBF);
    if (b == 0xF4) return Expect(3, 0x80, 0x8F);                // nothing past U+10FFFF
    // Left for here are stray continuation bytes, 0xC0 and 0xC1, and 0xF5 and up.
    return kUtf8Reject;
  }
  const uint32_t need = state >> 16, lo = (state >> 8) & 0xFF, hi = state & 0xFF;
  if (b < lo || b > hi) return kUtf8Reject;
  // Only the first continuation byte can have a narrower range; later ones take 0x80 to 0xBF. For
  // E2 82 AC the need goes 2, 1, then state 0.
  return need == 1 ? 0 : Expect(need - 1, 0x80, 0xBF);
}

void FrameDecoder::Fail(uint16_t code, std::string_view why) {
  // Set before the sink is told, so Over() is already true inside Fault.
  over_ = true;
  message_.clear();
  control_.clear();
  sink_.Fault(code, why);
}

bool FrameDecoder::Feed(std::string_view bytes) {
  while (!over_ && !bytes.empty()) {
    if (!in_payload_) {
      head_[head_size_++] = static_cast<unsigned char>(bytes.front());
      bytes.remove_prefix(1);
      Header();
      continue;
    }
    // Stops at the frame's end, as the bytes after it may begin the next header.
    const std::size_t n = std::size_t(std::min<uint64_t>(left_, bytes.size()));
    Payload(bytes.substr(0, n));
    bytes.remove_prefix(n);
    left_ -= n;
    if (left_ == 0) FrameDone();
  }
  return !over_;
}

// Called at each header byte: every rule is checked as soon as the bytes
// it reads are in, so a bad length is refused before any mask arrives.
void FrameDecoder::Header() {
  if (head_size_ == 2) {
    fin_ = head_[0] & 0x80;
    opcode_ = head_[0] & 0x0F;
    if (head_[0] & 0x70) return Fail(kCloseProtocolError, "reserved bits set");
    if (!IsKnown(opcode_)) return Fail(kCloseProtocolError, "an unknown opcode");
    if (!(head_[1] & 0x80)) return Fail(kCloseProtocolError, "a client frame without a mask");
    const unsigned len7 = head_[1] & 0x7F;
    if (IsControl(opcode_)) {
      if (!fin_) return Fail(kCloseProtocolError, "a fragmented control frame");
      if (len7 > kMaxControlPayload) return Fail(kCloseProtocolError, "a control frame over 125 bytes");
    } else if (opcode_ == uint8_t(Opcode::kContinuation)) {
      if (!in_message_) return Fail(kCloseProtocolError, "a continuation with no message begun");
    } else if (in_message_) {
      return Fail(kCloseProtocolError, "a new message before the last one ended");
    }
    // The header is 6, 8 or 14 bytes with its mask; 14 is the size of head_.
    extended_ = len7 == 126 ? 2 : len7 == 127 ? 8 : 0;
    head_need_ = 2 + extended_ + 4;
  }
  // With no extended length this holds in the same call as the block above, which has just set
  // extended_.
  if (head_size_ == 2 + extended_) {
    const unsigned len7 = head_[1] & 0x7F;
    left_ = len7;
    if (len7 == 126) {
      left_ = uint64_t(head_[2]) << 8 | head_[3];
    } else if (len7 == 127) {
      if (head_[2] & 0x80) return Fail(kCloseProtocolError, "a length with its top bit set");
      left_ = 0;
      for (int i = 2; i < 10; ++i) left_ = left_ << 8 | head_[i];
    }
    // Checked on the declared length, before any payload is stored. message_ never outgrows cap_,
    // so the subtraction cannot wrap, as adding a huge left_ could. With a cap of 10 and 6 bytes
    // held, a fragment of 5 is refused.
    if (!IsControl(opcode_) && left_ > cap_ - (in_message_ ? message_.size() : 0))
      return Fail(kCloseTooBig, "a message over the limit");
  }
  if (head_size_ < head_need_) return;
  for (int i = 0; i < 4; ++i) mask_[i] = head_[head_need_ - 4 + i];
  // A continuation skips this and so keeps the message's type, bytes and UTF-8 state.
  if (opcode_ == uint8_t(Opcode::kText) || opcode_ == uint8_t(Opcode::kBinary)) {
    in_message_ = true;
    text_ = opcode_ == uint8_t(Opcode::kText);
    message_.clear();
    utf8_state_ = 0;
  }
  control_.clear();
  at_ = 0;
  in_payload_ = true;
  // An empty payload gives Feed no bytes to finish on; without this the frame would wait for the
  // next byte to arrive.
  if (left_ == 0) FrameDone();
}

void FrameDecoder::Payload(std::string_view bytes) {
  std::string& into = IsControl(opcode_) ? control_ : message_;
  for (char c : bytes) {
    // at_ runs on across calls to Feed, so a payload split after 3 bytes goes on with mask_[3].
    const auto b = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ mask_[at_++ % 4]);
    into += char(b);
    if (!IsControl(opcode_) && text_) {
      utf8_state_ = Utf8Step(utf8_state_, b);
      if (utf8_state_ == kUtf8Reject) return Fail(kCloseInvalidPayload, "a text message that is not UTF-8");
    }
  }
}

void FrameDecoder::FrameDone() {
  in_payload_ = false;
  head_size_ = 0;
  head_need_ = 2;
  // Payload may have failed on the frame's last bytes, and Feed still calls here; nothing may
  // follow a Fault.
  if (over_) return;
  switch (Opcode(opcode_)) {
    case Opcode::kPing:
      sink_.Ping(control_);
      return;
    case Opcode::kPong:
      sink_.Pong(control_);
      return;
    case Opcode::kClose: {
      if (control_.size() == 1) return Fail(kCloseProtocolError, "a close frame with half a code");
      uint16_t code = kCloseNoStatus;
      std::string_view reason;
      if (control_.size() >= 2) {
        code = uint16_t(uint8_t(control_[0]) << 8 | uint8_t(control_[1]));
        if (!CloseCodeAllowed(code)) return Fail(kCloseProtocolError, "a close code not for the wire");
        reason = std::string_view(control_).substr(2);
        if (!IsUtf8(reason)) return Fail(kCloseInvalidPayload, "a close reason that is not UTF-8");
      }
      over_ = true;
      sink_.Close(code, reason);
      return;
    }
    default:
      break;
  }
  if (!fin_) return;
  // Judged only at the final fragment, since a character may be split between two fragments.
  if (text_ && utf8_state_ != 0) return Fail(kCloseInvalidPayload, "a text message that is not UTF-8");
  in_message_ = false;
  std::string whole;
  // Leaves message_ empty before the sink runs; the view it gets lasts only for the call.
  whole.swap(message_);
  sink_.Message(text_, whole);
}

std::string EncodeFrame(Opcode op, std::string_view payload, bool fin) {
  return Head(op, payload.size(), fin, false).append(payload);
}

std::string EncodeClose(uint16_t code, std::string_view reason) {
  // At most 123 bytes, then back to a character's start: if bytes 122 and 123 form one character,
  // 122 bytes are kept.
  std::size_t keep = std::min(reason.size(), kMaxControlPayload - 2);
  while (keep > 0 && keep < reason.size() && (uint8_t(reason[keep]) & 0xC0) == 0x80) --keep;
  std::string payload{char(code >> 8), char(code & 0xFF)};
  payload.append(reason.substr(0, keep));
  return EncodeFrame(Opcode::kClose, payload);
}

std::string EncodeClientFrame(Opcode op, std::string_view payload, uint32_t mask, bool fin) {
  std::string out = Head(op, payload.size(), fin, true);
  // The mask goes out high byte first: 0x01020304 is sent as 01 02 03 04.
  const unsigned char key[4] = {uint8_t(mask >> 24), uint8_t(mask >> 16), uint8_t(mask >> 8), uint8_t(mask)};
  out.append(reinterpret_cast<const char*>(key), 4);
  for (std::size_t i = 0; i < payload.size(); ++i) out += char(uint8_t(payload[i]) ^ key[i % 4]);
  return out;
}

std::string AcceptKey(std::string_view client_key) {
  static constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::string joined(client_key);
  joined += kGuid;
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
  // The 20 digest bytes make 28 characters, and the extra one holds the terminator EVP_EncodeBlock
  // writes, which n leaves out.
  unsigned char b64[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(b64, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<const char*>(b64), std::size_t(n));
}

}  // namespace parlance::websocket
