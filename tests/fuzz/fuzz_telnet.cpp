// Fuzzes the telnet decoder with arbitrary wire bytes: cut anywhere it gives
// the same data and the same answers as whole, never more data than came in
// (nothing is inflated), never a reply longer than the commands behind it,
// and what the encoder sends decodes back to the door's bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "line/telnet_codec.h"

#define FUZZ_TARGET_NAME "fuzz_telnet"
#include "tests/fuzz/fuzz_check.h"

using parlance::TelnetCodec;

namespace {

struct Decoded {
  std::string data, answers;
};

// Decodes the wire in pieces whose lengths (1-16) come from `cuts` in turn,
// a cut with its top bit set reading nothing before its piece; no cuts is
// the whole at once.
Decoded DecodeCut(std::string_view wire, std::string_view cuts, bool character_mode) {
  TelnetCodec codec;
  if (character_mode) codec.StartCharacterMode();
  codec.Outgoing().clear();
  Decoded d;
  std::size_t at = 0, next_cut = 0;
  while (at < wire.size()) {
    std::size_t n = wire.size() - at;
    if (!cuts.empty()) {
      const uint8_t cut = uint8_t(cuts[next_cut++ % cuts.size()]);
      if (cut & 0x80) codec.Decode({}, d.data);  // an empty read first
      n = std::min<std::size_t>(n, 1 + cut % 16);
    }
    codec.Decode(wire.substr(at, n), d.data);
    d.answers += codec.Outgoing();
    codec.Outgoing().clear();
    at += n;
  }
  return d;
}

}  // namespace

// Byte 0: bit 0 asks for character mode first, bits 1-4 how many of the
// following bytes give the read lengths (the rest is the wire).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool character_mode = data[0] & 1;
  const std::size_t ncuts = std::min<std::size_t>((data[0] >> 1) & 15, size - 1);
  const std::string_view cuts(reinterpret_cast<const char*>(data + 1), ncuts);
  const std::string_view wire(reinterpret_cast<const char*>(data + 1 + ncuts), size - 1 - ncuts);

  const Decoded whole = DecodeCut(wire, {}, character_mode);
  Check(whole.data.size() <= wire.size(), "more data out than wire in");
  Check(whole.answers.size() <= wire.size(), "answers longer than the commands");
  const Decoded bytewise = DecodeCut(wire, "\x01", character_mode);
  Check(bytewise.data == whole.data, "byte by byte decodes differently");
  Check(bytewise.answers == whole.answers, "byte by byte answers differently");
  if (!cuts.empty()) {
    const Decoded cut = DecodeCut(wire, cuts, character_mode);
    Check(cut.data == whole.data, "a cut input decodes differently");
    Check(cut.answers == whole.answers, "a cut input answers differently");
  }

  // The door's own bytes through the encoder and back, where no CR makes
  // the Enter folding change them.
  if (wire.find('\r') == std::string_view::npos) {
    TelnetCodec sender;
    sender.Encode(wire);
    const Decoded back = DecodeCut(sender.Outgoing(), cuts, false);
    Check(back.data == wire, "encoded bytes decode to something else");
    Check(back.answers.empty(), "encoded bytes read as commands");
  }
  return 0;
}
