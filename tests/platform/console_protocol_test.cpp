// The console socket's messages: framing both ways in any pieces, the rules
// that make either stream bad, window sizes and status lines.
#include <gtest/gtest.h>

#include "console_protocol/console_protocol.h"
#include "console_hub/page_command.h"
#include "tests/platform/door_transcript.h"

namespace parlance {
namespace {

using T = ClientMessageType;

TEST(ClientMessageParser, MessagesArriveWholeWhateverThePieces) {
  const std::string stream = EncodeClientMessage(T::kAttach, "1") + EncodeClientMessage(T::kKeys, "C\x1b[A") +
                             EncodeWindowSize(40, 132) + EncodeClientMessage(T::kKeys, "");
  // One-byte pieces split every message between its type, length and payload, and pieces of 3 cut
  // across message borders. The whole stream at once checks that one Feed can hold several
  // messages.
  for (std::size_t piece : {std::size_t(1), std::size_t(3), stream.size()}) {
    SCOPED_TRACE(piece);
    ClientMessageParser p;
    std::vector<ClientMessage> got;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      // Next is drained after each Feed, as one piece may complete no message or several. substr
      // clamps the last piece when fewer than `piece` bytes are left.
      p.Feed(std::string_view(stream).substr(at, piece));
      while (auto m = p.Next()) got.push_back(*m);
    }
    EXPECT_FALSE(p.Bad());
    // The final Keys message has an empty payload and still counts: hello, keys, size, empty keys.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].type, T::kKeys);
    EXPECT_EQ(got[1].payload, "C\x1b[A");
    const auto size = DecodeWindowSize(got[2].payload);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->rows, 40);
    EXPECT_EQ(size->cols, 132);
  }
}

TEST(ClientMessageParser, BrokenStreamsAreBadForGood) {
  const struct {
    const char* name;
    // A std::string with an explicit length, since a zero length byte would end a plain literal
    // early.
    std::string bytes;
  } cases[] = {
      {"unknown type", std::string("X\x00", 2)},
      {"keys before a hello", EncodeClientMessage(T::kKeys, "a")},
      {"a second hello", EncodeClientMessage(T::kAttach, "1") + EncodeClientMessage(T::kStatus, "1")},
      {"a view after an attach", EncodeClientMessage(T::kAttach, "1") + EncodeClientMessage(T::kView, "1")},
      {"keys on a view", EncodeClientMessage(T::kView, "1") + EncodeWindowSize(25, 80) + EncodeClientMessage(T::kKeys, "C")},
      {"a size of three bytes", EncodeClientMessage(T::kAttach, "1") + EncodeClientMessage(T::kSize, "abc")},
      {"a hello longer than a version", EncodeClientMessage(T::kAttach, std::string(9, '1'))},
      {"a terminal type over its bound",
       EncodeClientMessage(T::kView, "1") + EncodeClientMessage(T::kTerm, std::string(65, 'x'))},
      {"garbage", "\xff\xfe\x01garbage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientMessageParser p;
    p.Feed(c.bytes);
    // Messages ahead of the fault are still handed out, such as the first hello in "a second
    // hello", so they are taken before Bad is asked.
    while (p.Next()) {
    }
    EXPECT_TRUE(p.Bad());
    // A well-formed message after the fault must not revive the parser: once bad, it gives nothing
    // more, whatever is fed.
    p.Feed(EncodeClientMessage(T::kKeys, "a"));
    EXPECT_FALSE(p.Next());
  }
}

// The counterpart of "keys on a view" above: after a View hello, sizes and terminal types are
// accepted, and the hello itself comes out as the first message.
TEST(ClientMessageParser, AViewTakesSizesAndTerminalTypes) {
  ClientMessageParser p;
  p.Feed(EncodeClientMessage(T::kView, "1") + EncodeWindowSize(30, 100) + EncodeClientMessage(T::kTerm, "xterm"));
  std::vector<T> got;
  while (auto m = p.Next()) got.push_back(m->type);
  EXPECT_FALSE(p.Bad());
  EXPECT_EQ(got, (std::vector<T>{T::kView, T::kSize, T::kTerm}));
}

TEST(ClientMessageParser, HalfAMessageWaitsForTheRest) {
  ClientMessageParser p;
  // The length byte promises 5 and only 2 bytes follow. The literal is split because \x05ab would
  // be read as a single hex escape.
  p.Feed(EncodeClientMessage(T::kAttach, "1") + std::string("K\x05" "ab"));
  EXPECT_TRUE(p.Next());
  // An incomplete message gives no result but is no fault either, so a caller has to ask Bad to
  // tell waiting from broken.
  EXPECT_FALSE(p.Next());
  EXPECT_FALSE(p.Bad());
  p.Feed("cde");
  const auto m = p.Next();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payload, "abcde");
}

using D = DoorMessageType;

TEST(DoorMessageDecoder, EveryMessageWholeWhateverThePieces) {
  // The empty Screen message in the middle must leave no trace in the transcript, which shows
  // screen bytes as they are and other messages in angle brackets.
  const std::string stream = EncodeDoorMessage(D::kScreen, "\x1b[H pic") + EncodeDoorMessage(D::kShellStarts) +
                             EncodeDoorMessage(D::kNote, "Shelling") + EncodeDoorMessage(D::kScreen, "") +
                             EncodeDoorMessage(D::kShellEnded) + EncodeDoorMessage(D::kStatus, "1\tx") +
                             EncodeDoorMessage(D::kDoorEnds);
  for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(5), stream.size()}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Transcript(stream, piece),
              "\x1b[H pic<shell starts><note Shelling><shell ended><status 1\tx><door ends>");
  }
}

// Screen bytes of any length go out in as many messages as they need, and
// no bytes a program prints are anything but screen.
TEST(DoorMessageDecoder, ScreenBytesAreOnlyScreen) {
  // Seven bytes past three full messages, so the encoder needs at least a fourth.
  std::string big(3 * kDoorMessageMax + 7, 'x');
  big += std::string(kToShellScreen) + std::string(kBackToDoorScreen) + "S\0\0X\0\0";
  const std::string stream = EncodeDoorMessage(D::kScreen, big);
  // Gathers the bytes of however many Screen calls the decoder makes, so the test doesn't depend
  // on where the splits fall.
  struct Joined final : DoorMessageSink {
    void Screen(std::string_view b) override { bytes.append(b); }
    void ShellStarts() override { other = true; }
    void ShellEnded() override { other = true; }
    void DoorEnds() override { other = true; }
    std::string bytes;
    bool other = false;
  } joined;
  DoorMessageDecoder j(joined);
  EXPECT_TRUE(j.Feed(stream));
  EXPECT_EQ(joined.bytes, big);
  EXPECT_FALSE(joined.other);
  // The header is 3 bytes, a type and a two-byte length with the high byte first. The 9 bytes past
  // the bound are dropped, not sent in a second message.
  EXPECT_EQ(EncodeDoorMessage(D::kNote, std::string(kDoorMessageMax + 9, 'n')).size(), 3 + kDoorMessageMax)
      << "any other message is cut to the bound";
}

TEST(DoorMessageDecoder, BrokenStreamsAreBadForGoodAfterWhatCameBefore) {
  const std::string screen = EncodeDoorMessage(D::kScreen, "ok");
  const struct {
    const char* name;
    // In "over the bound" the payload never arrives in full, so the decoder has to refuse on the
    // length alone. A Version message closes the stream just as DoorEnds does.
    std::string bytes;
  } cases[] = {
      {"unknown type", screen + std::string("Q\0\0", 3)},
      {"over the bound", screen + "D" + char((kDoorMessageMax + 1) >> 8) + char((kDoorMessageMax + 1) & 0xFF)},
      {"a payload on the shell's start", screen + std::string("S\0\1x", 4)},
      {"a payload on the door's end", screen + std::string("X\0\1x", 4)},
      {"a message after the door's end", screen + EncodeDoorMessage(D::kDoorEnds) + screen},
      {"a message after the door's version", screen + EncodeDoorMessage(D::kVersion, "1") + screen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t piece : {std::size_t(1), c.bytes.size()}) {
      // A good screen message is added after each fault to show that it is ignored.
      const std::string t = Transcript(c.bytes + screen, piece);
      EXPECT_TRUE(t.starts_with("ok")) << t;
      EXPECT_TRUE(t.ends_with("<bad>")) << t;
      // The search starts at 1 to step over the "ok" at 0 that came before the fault.
      EXPECT_EQ(t.find("ok", 1), std::string::npos) << "nothing after the fault: " << t;
    }
  }
}

// Four bytes of a status message are its header and one payload byte, hence kWaiting. An ESC in
// another version's text comes back as '?', so it can't drive the terminal it is printed on. A
// valid message of the wrong kind and an unknown type both mean kNotADoor.
TEST(StatusAnswer, TheLineAnotherVersionOrNotADoor) {
  const struct {
    std::string bytes;
    StatusAnswer::Is is;
    std::string text;
  } cases[] = {
      {EncodeDoorMessage(D::kStatus, "1\t/s\tJoe\trunning\t0"), StatusAnswer::Is::kLine, "1\t/s\tJoe\trunning\t0"},
      {EncodeDoorMessage(D::kStatus, "1\t/s").substr(0, 4), StatusAnswer::Is::kWaiting, ""},
      {EncodeDoorMessage(D::kVersion, "2\x1b[2J"), StatusAnswer::Is::kOtherVersion, "2?[2J"},
      {EncodeDoorMessage(D::kDoorEnds), StatusAnswer::Is::kNotADoor, ""},
      {std::string("Q\0\0", 3), StatusAnswer::Is::kNotADoor, ""},
  };
  for (const auto& c : cases) {
    const StatusAnswer a = ReadStatusAnswer(c.bytes);
    EXPECT_EQ(a.is, c.is) << c.bytes;
    EXPECT_EQ(a.text, c.text) << c.bytes;
  }
}

TEST(WindowSize, ZeroRowsOrColumnsIsNoSize) {
  // substr(2) drops the type and length bytes, leaving the bare payload DecodeWindowSize takes.
  EXPECT_FALSE(DecodeWindowSize(EncodeWindowSize(0, 80).substr(2)));
  EXPECT_FALSE(DecodeWindowSize(EncodeWindowSize(25, 0).substr(2)));
}

// 64 characters is the longest name accepted. Empty names, spaces and newlines are refused
// outright, not repaired.
TEST(TerminalType, OnlyANameAProgramCanTakeSafely) {
  const struct {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"xterm-256color", "xterm-256color"}, {"screen.xterm+x_1", "screen.xterm+x_1"}, {"", std::nullopt},
      {"xterm\nX=1", std::nullopt},        {"a b", std::nullopt},        {std::string(65, 'x'), std::nullopt},
      {std::string(64, 'x'), std::string(64, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeTerminalType(c.in), c.out) << c.in;
}

TEST(StatusLine, RoundTripsWithTabsInNamesReplaced) {
  // Tabs separate the fields, so the one in the name would make a sixth field if it were sent as
  // it is.
  const StatusLine s{"3", "/run/user/1000/parlance/node3.sock", "John\tSmith", "paging since 10:11:12: help", 2};
  const auto back = DecodeStatusLine(EncodeStatusLine(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->user, "John Smith");
  EXPECT_EQ(back->activity, s.activity);
  EXPECT_EQ(back->viewers, 2);
  // Exactly five fields are needed, and the last must be a number: four, six or a count of "x" are
  // all refused.
  for (const char* bad : {"", "1\t2\t3\t4", "1\t2\t3\t4\tx", "1\t2\t3\t4\t5\t6"}) EXPECT_FALSE(DecodeStatusLine(bad)) << bad;
}

// Nothing is expanded: $HOME stays as typed, and \$(touch x) merely splits at its space. Quotes
// can make an empty word, so '' counts as one while an empty line gives none.
TEST(SplitCommandWords, QuotesAndBackslashesNoExpansion) {
  const struct {
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {"notify-send Page", {"notify-send", "Page"}},
      {"  a   b\t", {"a", "b"}},
      {"notify-send 'A page' \"on node\"", {"notify-send", "A page", "on node"}},
      {"echo \\$(touch x) $HOME", {"echo", "$(touch", "x)", "$HOME"}},
      {"say ''", {"say", ""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandWords(c.line), c.words) << c.line;
}

TEST(StartDetached, AMissingProgramIsReportedAndNothingIsLeftBehind) {
  // The result is the error text, or nullopt on success, so a failure to run the program has to
  // get back to the caller.
  const auto failed = StartDetached({"/nonexistent/parlance-notify"}, {});
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->find("No such file"), std::string::npos) << *failed;
  // An empty command has no program to run and is reported as an error too.
  EXPECT_FALSE(StartDetached({}, {}) == std::nullopt);
}

}  // namespace
}  // namespace parlance
