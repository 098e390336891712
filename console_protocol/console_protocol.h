// What a console client and the door say over the console socket, framed
// both ways. The client's messages: a type byte, a length byte, that many
// bytes. It opens with a hello, whose type byte is the connection's kind:
//   'A' attach  the screen, and the client's keys are the operator's;
//   'V' view    the screen, read-only: a key message drops the connection;
//   'S' status  one status line, then the door closes.
// The hello's payload is the protocol version, kProtocolVersion. An attached
// or viewing client then sends its window size and terminal type, and an
// attached one its keys.
// The door's messages: a type byte, a 16-bit length (high byte first), that
// many bytes, at most kDoorMessageMax. The screen comes as terminal bytes
// in screen messages; the operator's shell starting on an attached client's
// terminal and ending, a line for the operator, the status answer and the
// door's end are messages of their own, so nothing a program prints on the
// screen can pass for them. A hello of another version is answered with the
// door's version, then the door closes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parlance {

enum class ClientMessageType : uint8_t {
  kAttach = 'A',  // hello: show me the screen and take my keys
  kView = 'V',    // hello: show me the screen; I send no keys
  kStatus = 'S',  // hello: one status line, then goodbye
  kKeys = 'K',    // bytes typed on the client's terminal
  kSize = 'W',    // the client's window: rows and columns, 16 bits each
  kTerm = 'T',    // the client's terminal type (TERM), for a shell run on it
};

struct ClientMessage {
  ClientMessageType type;
  std::string payload;
};

// The version this door and this client speak.
constexpr std::string_view kProtocolVersion = "1";

// What a terminal client writes to its terminal when the door says the
// operator's shell starts there (leave the door's picture for the
// terminal's own screen) and when it ended (back to a clear picture).
constexpr std::string_view kToShellScreen = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
constexpr std::string_view kBackToDoorScreen = "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J";

std::string EncodeClientMessage(ClientMessageType type, std::string_view payload);
std::string EncodeWindowSize(int rows, int cols);

// Takes the client's bytes as they come, in any pieces. A message that
// breaks the rules (an unknown type, a hello that is not the first message,
// keys before a hello or after a view hello, a size of the wrong length, a
// hello or terminal type longer than any can be) makes the stream bad for
// good: the door drops that client.
class ClientMessageParser {
 public:
  void Feed(std::string_view bytes);
  // The next whole message, or nullopt until more bytes arrive.
  std::optional<ClientMessage> Next();
  bool Bad() const { return bad_; }

 private:
  std::string pending_;
  bool greeted_ = false;
  bool read_only_ = false;  // the hello was a view
  bool bad_ = false;
};

enum class DoorMessageType : uint8_t {
  kScreen = 'D',       // terminal bytes for the client's screen
  kShellStarts = 'S',  // the operator's shell starts on this client's terminal
  kShellEnded = 'E',   // that shell ended: the door's picture comes next
  kNote = 'N',         // a line for the operator, UTF-8, without its line end
  kStatus = 'L',       // the answer to a status query: a status line
  kVersion = 'V',      // the hello's version is not the door's: the door's
  kDoorEnds = 'X',     // the door ends: nothing follows
};

// The longest payload of a door's message; a longer one breaks the stream.
constexpr std::size_t kDoorMessageMax = 16384;

// One message, or, for screen bytes longer than a message holds, as many as
// they need; any other payload is cut to kDoorMessageMax.
std::string EncodeDoorMessage(DoorMessageType type, std::string_view payload = {});

// What the door's messages are handed to, one call each.
class DoorMessageSink {
 public:
  virtual ~DoorMessageSink() = default;
  virtual void Screen(std::string_view bytes) = 0;
  virtual void ShellStarts() {}
  virtual void ShellEnded() {}
  virtual void Note(std::string_view line) { (void)line; }
  virtual void Status(std::string_view line) { (void)line; }
  virtual void Version(std::string_view door_version) { (void)door_version; }
  virtual void DoorEnds() {}
};

// The door's stream, in any pieces, into the sink: grammar only. An unknown
// type, a payload over the bound or on a message that has none, or anything
// after the door's last word (its end, or its version) makes the stream bad
// for good; what came before it was handed on. It holds at most one
// message's worth.
class DoorMessageDecoder {
 public:
  explicit DoorMessageDecoder(DoorMessageSink& sink) : sink_(sink) {}
  // False once the stream is bad.
  bool Feed(std::string_view bytes);
  bool Bad() const { return bad_; }
  // The door said its last word: its end or its version.
  bool Over() const { return over_; }

 private:
  bool Take(uint8_t type, std::string_view payload);

  DoorMessageSink& sink_;
  std::string pending_;
  bool bad_ = false;
  bool over_ = false;
};

// A door's version as a line may show it: printable, a few characters.
std::string VersionText(std::string_view door_version);

struct WindowSize {
  int rows = 0, cols = 0;
};
std::optional<WindowSize> DecodeWindowSize(std::string_view payload);

// A terminal type as a program may be given it: letters, digits and
// "-_.+", at most 64; nullopt for anything else.
std::optional<std::string> DecodeTerminalType(std::string_view payload);

// A status line: node, socket path, caller, activity, attached viewers,
// tab-separated (none of them holds a tab: the door replaces any).
struct StatusLine {
  std::string node, socket, user, activity;
  int viewers = 0;
};
std::string EncodeStatusLine(const StatusLine& s);
std::optional<StatusLine> DecodeStatusLine(std::string_view line);

// What the door's bytes so far say to a status query: nothing yet, its
// line, another version than ours (`text` is the door's, printable), or
// something no door says.
struct StatusAnswer {
  enum class Is { kWaiting, kLine, kOtherVersion, kNotADoor } is = Is::kWaiting;
  std::string text;
};
StatusAnswer ReadStatusAnswer(std::string_view bytes);

}  // namespace parlance
