// WebSocket frames (RFC 6455) as this server reads and writes them: the
// decoder knows only the grammar of a client's frames and hands what they
// say to a sink, bytes in and events out, with no I/O and a bound on every
// message; the encoder makes the server's frames, which are never masked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parlance::websocket {

enum class Opcode : uint8_t {
  kContinuation = 0x0,
  kText = 0x1,
  kBinary = 0x2,
  kClose = 0x8,
  kPing = 0x9,
  kPong = 0xA,
};

// The close codes this server gives or checks.
constexpr uint16_t kCloseNormal = 1000;
constexpr uint16_t kCloseProtocolError = 1002;
constexpr uint16_t kCloseNoStatus = 1005;  // a close frame without a code; never sent
constexpr uint16_t kCloseInvalidPayload = 1007;
constexpr uint16_t kCloseTooBig = 1009;

// A control frame's payload, and so a close reason's room after its code.
constexpr std::size_t kMaxControlPayload = 125;

// What a client's frames say, in order. After Close or Fault nothing more.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // A whole message, its fragments joined; a text one is valid UTF-8.
  virtual void Message(bool text, std::string_view payload) = 0;
  virtual void Ping(std::string_view payload) = 0;
  virtual void Pong(std::string_view) {}
  // The client closes: its code (kCloseNoStatus when it gave none) and reason.
  virtual void Close(uint16_t code, std::string_view reason) = 0;
  // The client broke the rules: the code to close with and what it did.
  virtual void Fault(uint16_t code, std::string_view why) = 0;
};

class FrameDecoder {
 public:
  // A message (all its fragments) longer than `message_cap` is refused.
  FrameDecoder(FrameSink& sink, std::size_t message_cap) : sink_(sink), cap_(message_cap) {}
  // Takes the next bytes from the client; false once the client has closed
  // or faulted, and every later byte is ignored.
  bool Feed(std::string_view bytes);
  bool Over() const { return over_; }

 private:
  void Header();
  void FrameDone();
  void Payload(std::string_view bytes);
  void Fail(uint16_t code, std::string_view why);

  FrameSink& sink_;
  std::size_t cap_;
  bool over_ = false;
  // The frame being read: its header as it comes, then its payload.
  unsigned char head_[14] = {};
  std::size_t head_size_ = 0, head_need_ = 2, extended_ = 0;
  bool in_payload_ = false;
  bool fin_ = false;
  uint8_t opcode_ = 0;
  uint64_t left_ = 0;  // payload bytes still to come
  unsigned char mask_[4] = {};
  uint64_t at_ = 0;  // payload bytes read, for the mask's place
  // The message being joined from its fragments.
  bool in_message_ = false, text_ = false;
  std::string message_;
  uint32_t utf8_state_ = 0;  // the text's validation, carried across frames
  std::string control_;
};

// A server frame: final unless `fin` is false, unmasked.
std::string EncodeFrame(Opcode op, std::string_view payload, bool fin = true);
// A close frame with the code and as much of the reason as fits, cut at a
// character's start so it stays UTF-8.
std::string EncodeClose(uint16_t code, std::string_view reason);
// A client frame, masked with `mask` as a browser masks its own: for tests
// and the fuzz target, which speak as the browser.
std::string EncodeClientFrame(Opcode op, std::string_view payload, uint32_t mask, bool fin = true);

// The handshake's Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
std::string AcceptKey(std::string_view client_key);

// UTF-8 checked a byte at a time, so a text split anywhere is judged the
// same: the state is 0 when the text so far ends on a character's
// boundary, kUtf8Reject once it is not UTF-8 (overlong forms, surrogates
// and code points past U+10FFFF included).
constexpr uint32_t kUtf8Reject = 1;
uint32_t Utf8Step(uint32_t state, unsigned char byte);

}  // namespace parlance::websocket
