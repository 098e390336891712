// Fuzzes what a door sends a console client: the decoder cut into pieces
// hands the sink the same calls as whole, stops for good at the first
// broken message, hands on no more bytes than it was fed, hands nothing on
// after the door's last word, and a status answer or a version read from
// the same bytes agrees with it.
#include <cstdint>
#include <string>
#include <string_view>

#include "console_protocol/console_protocol.h"

#define FUZZ_TARGET_NAME "fuzz_door_messages"
#include "tests/fuzz/fuzz_check.h"

namespace {

using parlance::DoorMessageDecoder;

// Every call, in order, with its payload, as one text.
struct Calls final : parlance::DoorMessageSink {
  void Screen(std::string_view b) override { Add('D', b); }
  void ShellStarts() override { Add('S', {}); }
  void ShellEnded() override { Add('E', {}); }
  void Note(std::string_view l) override { Add('N', l); }
  void Status(std::string_view l) override { Add('L', l); }
  void Version(std::string_view v) override { Add('V', v); }
  void DoorEnds() override { Add('X', {}); }
  void Add(char kind, std::string_view payload) {
    Check(!last_word, "a message after the door's last word");
    Check(payload.size() <= parlance::kDoorMessageMax, "a payload over the bound");
    last_word = kind == 'V' || kind == 'X';
    text += kind;
    text += std::to_string(payload.size()) + ':';
    text.append(payload);
    handed += payload.size() + 3;
  }
  std::string text;
  std::size_t handed = 0;
  bool last_word = false;
};

struct Decoded {
  std::string calls;
  bool bad = false;
};

Decoded DecodeCut(std::string_view bytes, std::size_t piece) {
  Calls calls;
  DoorMessageDecoder d(calls);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const bool ok = d.Feed(bytes.substr(at, piece));
    Check(ok == !d.Bad(), "Feed and Bad disagree");
  }
  Check(calls.handed <= bytes.size(), "more message bytes than came in");
  Check(d.Over() == calls.last_word, "the last word and Over disagree");
  return {calls.text, d.Bad()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Decoded whole = DecodeCut(bytes, bytes.empty() ? 1 : bytes.size());
  for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(4099)}) {
    const Decoded cut = DecodeCut(bytes, piece);
    Check(cut.calls == whole.calls && cut.bad == whole.bad, "a cut stream decodes differently");
  }
  const parlance::StatusAnswer answer = parlance::ReadStatusAnswer(bytes);
  using Is = parlance::StatusAnswer::Is;
  if (answer.is == Is::kLine) Check(whole.calls.find('L') != std::string::npos, "a status line nobody sent");
  if (answer.is == Is::kOtherVersion) {
    Check(whole.calls.find('V') != std::string::npos, "a version nobody sent");
    for (char c : answer.text) Check(c > ' ' && c < '\x7f', "a version that is not printable");
  }
  return 0;
}
