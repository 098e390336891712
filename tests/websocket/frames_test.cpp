// The frame decoder as tables: client bytes in, the events the sink is
// told out, the same whether the bytes come whole or split at any byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "websocket/frames.h"

namespace parlance::websocket {
namespace {

// Each event as one line of text, to compare as a list.
struct Recorder final : FrameSink {
  // The payload arrives as a view, so each record copies it into its own string and still holds
  // the bytes after the call has returned.
  void Message(bool text, std::string_view p) override { events.push_back((text ? "text " : "binary ") + std::string(p)); }
  void Ping(std::string_view p) override { events.push_back("ping " + std::string(p)); }
  void Pong(std::string_view p) override { events.push_back("pong " + std::string(p)); }
  void Close(uint16_t code, std::string_view r) override {
    events.push_back("close " + std::to_string(code) + " " + std::string(r));
  }
  // The second argument is ignored: the tables compare fault codes alone, so a change to its
  // wording breaks no case.
  void Fault(uint16_t code, std::string_view) override { events.push_back("fault " + std::to_string(code)); }
  std::vector<std::string> events;
};

// Chosen to lie between the table's sizes: a 300-byte message passes, two fragments of 600 pass
// singly but make 1200 together, and 70000 is over in one frame.
constexpr std::size_t kCap = 1000;

// Starts a fresh decoder on each call, so no state leaks between cases. What Feed returns is
// ignored and later pieces are fed even after a close or a fault, so an event told too late would
// show up in the list.
std::vector<std::string> Decode(const std::vector<std::string>& pieces) {
  Recorder r;
  FrameDecoder d(r, kCap);
  for (const std::string& p : pieces) d.Feed(p);
  return r.events;
}

// The third argument is fixed, so a case has the same bytes on every run. With fin false the
// message stays open for a continuation frame.
std::string Client(Opcode op, std::string_view payload, bool fin = true) {
  return EncodeClientFrame(op, payload, 0x37fa213d, fin);
}

// A frame header written out by hand, for what no good client sends.
std::string Raw(std::initializer_list<int> bytes) {
  std::string out;
  // Taking ints lets a case write 0x81 inside braces, which would be a narrowing error for a
  // signed char; the cast here keeps the low eight bits.
  for (int b : bytes) out += char(b);
  return out;
}

TEST(FrameDecoder, WhatClientFramesSay) {
  // 300 is past the 125 that fit in the short length, so it needs the 16-bit form. 70000 is past
  // 65535, so its header carries the 64-bit form.
  const std::string big(300, 'x'), long16(70000, 'y');
  struct Case {
    std::string name, bytes;
    std::vector<std::string> events;
  };
  // Close codes are two bytes, high byte first: 03 e8 is 1000. 03 ed is 1005, the code told for a
  // close that carries none, and so refused when a client sends it. The literal before "bye" is
  // split because the b would otherwise be read as part of the hex escape. The string with a zero
  // byte passes its length, or it would end at that byte. Several raw cases stop right after the
  // header, so the fault must come from the header alone.
  const std::vector<Case> cases = {
      {"a text message", Client(Opcode::kText, "hello"), {"text hello"}},
      {"a binary message", Client(Opcode::kBinary, std::string("\0\xff", 2)), {"binary " + std::string("\0\xff", 2)}},
      {"an empty one", Client(Opcode::kText, ""), {"text "}},
      {"a 16-bit length", Client(Opcode::kBinary, big), {"binary " + big}},
      {"fragments joined, a ping between",
       Client(Opcode::kText, "caf\xc3", false) + Client(Opcode::kPing, "p") + Client(Opcode::kContinuation, "\xa9"),
       {"ping p", "text caf\xc3\xa9"}},
      {"a pong", Client(Opcode::kPong, "q"), {"pong q"}},
      {"a close with code and reason", Client(Opcode::kClose, "\x03\xe8" "bye"), {"close 1000 bye"}},
      {"a close without a code", Client(Opcode::kClose, ""), {"close 1005 "}},
      {"nothing after a close", Client(Opcode::kClose, "\x03\xe8") + Client(Opcode::kText, "late"), {"close 1000 "}},
      {"unmasked", Raw({0x81, 0x02, 'h', 'i'}), {"fault 1002"}},
      {"unmasked, after a good one", Client(Opcode::kText, "ok") + Raw({0x81, 0x00}), {"text ok", "fault 1002"}},
      {"a reserved bit", Raw({0xC1, 0x80, 0, 0, 0, 0}), {"fault 1002"}},
      {"an unknown data opcode", Raw({0x83, 0x80, 0, 0, 0, 0}), {"fault 1002"}},
      {"an unknown control opcode", Raw({0x8B, 0x80, 0, 0, 0, 0}), {"fault 1002"}},
      {"a ping over 125 bytes", Raw({0x89, 0xFE, 0x00, 0x7E}), {"fault 1002"}},
      {"a fragmented ping", Raw({0x09, 0x80, 0, 0, 0, 0}), {"fault 1002"}},
      {"a continuation first", Client(Opcode::kContinuation, "x"), {"fault 1002"}},
      {"a new message mid-message", Client(Opcode::kText, "a", false) + Client(Opcode::kText, "b"), {"fault 1002"}},
      {"a 64-bit length with the top bit", Raw({0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 1}), {"fault 1002"}},
      {"a message over the cap", Client(Opcode::kBinary, long16), {"fault 1009"}},
      {"fragments over the cap together",
       Client(Opcode::kBinary, std::string(600, 'a'), false) + Client(Opcode::kContinuation, std::string(600, 'b')),
       {"fault 1009"}},
      {"a 64-bit length over the cap", Raw({0x82, 0xFF, 0, 0, 0, 1, 0, 0, 0, 0}), {"fault 1009"}},
      {"text that is not UTF-8", Client(Opcode::kText, "\xc0\xaf"), {"fault 1007"}},
      {"a surrogate", Client(Opcode::kText, "\xed\xa0\x80"), {"fault 1007"}},
      {"past U+10FFFF", Client(Opcode::kText, "\xf4\x90\x80\x80"), {"fault 1007"}},
      {"text cut short at its end", Client(Opcode::kText, "ok\xe2\x82"), {"fault 1007"}},
      {"text cut short across fragments",
       Client(Opcode::kText, "\xe2", false) + Client(Opcode::kContinuation, "\x82"), {"fault 1007"}},
      {"binary need not be UTF-8", Client(Opcode::kBinary, "\xc0\xaf"), {"binary \xc0\xaf"}},
      {"a close with half a code", Client(Opcode::kClose, "\x03"), {"fault 1002"}},
      {"a close code not for the wire", Client(Opcode::kClose, "\x03\xed"), {"fault 1002"}},
      {"a close reason not UTF-8", Client(Opcode::kClose, "\x03\xe8\xff"), {"fault 1007"}},
  };
  // Each case is decoded whole, in two pieces and byte by byte. Trying each split decodes the case
  // once per byte, so cases of 2000 bytes or more skip that step; the 70000-byte one would cost
  // 70000 decodes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode({c.bytes}), c.events);
    // Split at every byte boundary, in two and a byte at a time: the same events.
    for (std::size_t at = 1; at < c.bytes.size() && c.bytes.size() < 2000; ++at)
      ASSERT_EQ(Decode({c.bytes.substr(0, at), c.bytes.substr(at)}), c.events) << "split at " << at;
    // This pass has no size limit, so the long case runs here too. Lengths, masks and multi-byte
    // characters all arrive spread over several calls.
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(Decode(bytes), c.events);
  }
}

TEST(FrameDecoder, AFaultIsToldOnceAndEndsIt) {
  Recorder r;
  FrameDecoder d(r, kCap);
  // The bad frame and a good one come in a single call, so the decoder has to drop the rest of a
  // buffer it already holds.
  EXPECT_FALSE(d.Feed(Raw({0x81, 0x02, 'h', 'i'}) + Client(Opcode::kText, "more")));
  EXPECT_TRUE(d.Over());
  // A later call must return false again and add no event, which the single entry checked below
  // confirms.
  EXPECT_FALSE(d.Feed(Client(Opcode::kText, "more")));
  EXPECT_EQ(r.events, std::vector<std::string>{"fault 1002"});
}

TEST(FrameEncoder, ServerFramesAreUnmaskedWithTheShortestLength) {
  struct Case {
    std::size_t size;
    std::string head;
  };
  // The sizes sit on both sides of each change of form: 125 is the last to fit in the second byte,
  // 126 to 65535 take the marker 126 and two bytes, and 65536 takes 127 and eight bytes, 00 00 00
  // 00 00 01 00 00.
  const std::vector<Case> cases = {
      {0, Raw({0x82, 0})},
      {125, Raw({0x82, 125})},
      {126, Raw({0x82, 126, 0, 126})},
      {65535, Raw({0x82, 126, 0xff, 0xff})},
      {65536, Raw({0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string frame = EncodeFrame(Opcode::kBinary, std::string(c.size, 'z'));
    EXPECT_EQ(frame.substr(0, c.head.size()), c.head);
    // The total leaves no room for a mask between header and payload.
    EXPECT_EQ(frame.size(), c.head.size() + c.size);
  }
  // With fin false the top bit of the first byte is clear: 0x01 where a whole text message has
  // 0x81.
  EXPECT_EQ(EncodeFrame(Opcode::kText, "a", false), Raw({0x01, 1, 'a'}));
}

TEST(FrameEncoder, ACloseReasonIsCutToFitAtACharacter) {
  EXPECT_EQ(EncodeClose(1000, "bye"), Raw({0x88, 5, 0x03, 0xe8, 'b', 'y', 'e'}));
  // A control frame carries at most 125 bytes, and the code takes two, which leaves 123. After 122
  // letters the first é would fill bytes 123 and 124, so it is dropped whole: the payload is 2 +
  // 122 = 124 bytes, not 125 with half a character.
  std::string reason(122, 'a');
  reason += "\xc3\xa9\xc3\xa9";  // é straddles the 123 bytes that fit
  const std::string frame = EncodeClose(1002, reason);
  EXPECT_EQ(frame.size(), 2u + 2 + 122);
  EXPECT_EQ(uint8_t(frame[1]), 124);
}

TEST(Handshake, TheAcceptKeyOfRfc6455sExample) {
  EXPECT_EQ(AcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

}  // namespace
}  // namespace parlance::websocket
