// Fuzzes what a console client sends: the message parser cut into pieces
// gives the same messages as whole, stops for good at the first broken
// message, never keeps more than it was fed, and the window sizes, keys and
// terminal types it hands on decode without fault; a view or an updates
// connection carries no keys.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console_hub/console_keys.h"
#include "console_protocol/console_protocol.h"

// The input is parsed once in a single piece, and that result serves as the reference: its
// messages are checked one at a time, then the same bytes are parsed again in small pieces and
// compared with it. Each parse builds its own parser, so no state passes from one run to the next.
#define FUZZ_TARGET_NAME "fuzz_console_client"
#include "tests/fuzz/fuzz_check.h"

using parlance::ClientMessage;
using parlance::ClientMessageParser;

namespace {

// Messages completed before a break stay in the list beside the flag, so a comparison covers both.
struct Parsed {
  std::vector<ClientMessage> messages;
  bool bad = false;
};

// The parser is drained after each feed, before more bytes arrive. The piece must be above zero or
// the loop never advances; the last may be short, as 8 bytes by 3 go in as 3, 3 and 2.
Parsed ParseCut(std::string_view bytes, std::size_t piece) {
  ClientMessageParser p;
  Parsed out;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    p.Feed(bytes.substr(at, piece));
    while (auto m = p.Next()) out.messages.push_back(*m);
  }
  out.bad = p.Bad();
  return out;
}

bool Same(const Parsed& a, const Parsed& b) {
  // Equal counts are settled first, which keeps the index below within both lists.
  if (a.bad != b.bad || a.messages.size() != b.messages.size()) return false;
  for (std::size_t i = 0; i < a.messages.size(); ++i) {
    if (a.messages[i].type != b.messages[i].type || a.messages[i].payload != b.messages[i].payload) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Parsed whole = ParseCut(bytes, bytes.empty() ? 1 : bytes.size());
  std::size_t payload = 0;
  for (const ClientMessage& m : whole.messages) {
    // Each message is charged two bytes beyond its payload: payloads of 4 and 0 need at least 8
    // bytes of input. An unfinished tail adds nothing, hence a bound and not an equality.
    payload += m.payload.size() + 2;
    if (m.type == parlance::ClientMessageType::kSize) {
      Check(m.payload.size() == 4, "a size message of the wrong length got through");
      if (auto w = parlance::DecodeWindowSize(m.payload)) Check(w->rows > 0 && w->cols > 0, "an empty window size");
    }
    // The keys are dropped, since only decoding without a fault matters here.
    if (m.type == parlance::ClientMessageType::kKeys) (void)parlance::ViewerKeys(m.payload);
    if (m.type == parlance::ClientMessageType::kTerm) Check(m.payload.size() <= 64, "a terminal type over its bound");
    if (m.type == parlance::ClientMessageType::kAttach || m.type == parlance::ClientMessageType::kView ||
        m.type == parlance::ClientMessageType::kStatus || m.type == parlance::ClientMessageType::kUpdates)
      Check(m.payload.size() <= 8, "a hello longer than a version");
    if (m.type == parlance::ClientMessageType::kTerm) {
      // A refused name passes; only one handed back must meet these limits.
      if (auto t = parlance::DecodeTerminalType(m.payload)) {
        Check(!t->empty() && t->size() <= 64 && t->find_first_of("=\n\t /;$`'\"\\") == std::string::npos,
              "a terminal type a program should not be given");
      }
    }
  }
  Check(payload <= bytes.size(), "more message bytes than came in");
  // Pieces of 1 put a boundary after every byte; 3 and 7 shift where messages are split.
  for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7)}) {
    Check(Same(ParseCut(bytes, piece), whole), "a cut stream parses differently");
  }
  if (!whole.messages.empty()) {
    const auto kind = whole.messages[0].type;
    Check(kind == parlance::ClientMessageType::kAttach || kind == parlance::ClientMessageType::kView ||
              kind == parlance::ClientMessageType::kStatus || kind == parlance::ClientMessageType::kUpdates,
          "a stream that did not open with a hello got through");
    // The first message settles the kind for the whole stream, so keys after kAttach pass.
    for (const ClientMessage& m : whole.messages) {
      Check(!((kind == parlance::ClientMessageType::kView || kind == parlance::ClientMessageType::kUpdates) &&
              m.type == parlance::ClientMessageType::kKeys),
            "keys got through on a view or an updates connection");
    }
  }
  return 0;
}
