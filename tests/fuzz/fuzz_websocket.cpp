// Fuzzes what a browser's connection carries before and after its
// upgrade: the request head and the client's WebSocket frames. Whole or
// split anywhere, each reader comes to the same result; a message handed
// on is within the cap and, as text, UTF-8; a head read is within its
// bound; a frame a browser would send reads back as sent.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "websocket/frames.h"
#include "websocket/http_request.h"

#define FUZZ_TARGET_NAME "fuzz_websocket"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace parlance::websocket;

// The decoder and the round trip below share this cap, so a payload of exactly 4096 bytes must
// still be delivered.
constexpr std::size_t kCap = 4096;

// Flattens each callback into one tagged string, so two decodings can be compared as plain
// vectors, order included.
struct Recorder final : FrameSink {
  void Message(bool text, std::string_view p) override {
    Check(p.size() <= kCap, "a message over the cap");
    if (text) {
      // The state runs through the whole message and must be back at 0 after its last byte, so a
      // text cut inside a multibyte character fails too.
      uint32_t state = 0;
      for (char c : p) state = Utf8Step(state, static_cast<unsigned char>(c));
      Check(state == 0, "a text message that is not UTF-8");
    }
    events.push_back((text ? "t" : "b") + std::string(p));
  }
  void Ping(std::string_view p) override {
    Check(p.size() <= kMaxControlPayload, "a ping over 125 bytes");
    events.push_back("i" + std::string(p));
  }
  void Pong(std::string_view p) override { events.push_back("o" + std::string(p)); }
  void Close(uint16_t code, std::string_view r) override {
    // 1006 stands for a connection that ended without a Close frame, so a received frame may not
    // yield it.
    Check(code >= 1000 && code != 1006, "a close code not for the wire");
    events.push_back("c" + std::to_string(code) + std::string(r));
  }
  void Fault(uint16_t code, std::string_view) override {
    Check(code == kCloseProtocolError || code == kCloseInvalidPayload || code == kCloseTooBig, "an odd fault code");
    // Only the code is kept: the fault's wording takes no part in the split comparison.
    events.push_back("f" + std::to_string(code));
  }
  std::vector<std::string> events;
};

// A step of 0 would take nothing off the input and loop for ever; callers pass at least 1.
std::vector<std::string> Frames(std::string_view in, std::size_t step) {
  Recorder r;
  FrameDecoder d(r, kCap);
  while (!in.empty()) {
    const std::size_t n = std::min(step, in.size());
    d.Feed(in.substr(0, n));
    in.remove_prefix(n);
  }
  return r.events;
}

struct Head {
  RequestReader::State state;
  std::size_t taken;
  std::string target;
  bool operator==(const Head&) const = default;
};

Head Request(std::string_view in, std::size_t step) {
  RequestReader r;
  std::size_t taken = 0;
  // Feeding stops once the state leaves kMore, so bytes after the head are not offered again and
  // the taken count can be compared between splits.
  while (taken < in.size() && r.state() == RequestReader::State::kMore) {
    const std::string_view piece = in.substr(taken, step);
    const std::size_t n = r.Feed(piece);
    Check(n <= piece.size(), "took more than it was given");
    taken += n;
  }
  return {r.state(), taken, r.request().target};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Gives 1 to 7: a first byte of 9 makes pieces of 1 + 9 % 7 = 3 bytes.
  const std::size_t step = 1 + data[0] % 7;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The added 1 keeps the step above zero for empty input while still handing over everything in
  // one piece.
  const auto whole = Frames(in, in.size() + 1);
  Check(Frames(in, step) == whole, "frames read differently when split");

  const Head head = Request(in, in.size() + 1);
  Check(Request(in, step) == head, "a request read differently when split");
  if (head.state == RequestReader::State::kDone) Check(head.taken <= 4096, "a head past its bound");

  if (in.size() <= kCap) {
    Recorder r;
    FrameDecoder d(r, kCap);
    // The first byte varies the mask: 0 gives a zero mask, 2 gives 0x02040608.
    d.Feed(EncodeClientFrame(Opcode::kBinary, in, 0x01020304u * uint32_t(data[0])));
    Check(r.events.size() == 1 && r.events[0] == "b" + std::string(in), "a browser's frame did not read back");
  }
  return 0;
}
