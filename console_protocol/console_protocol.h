// What a console client and the door say over the console socket. The
// client sends framed messages: a type byte, a length byte, that many bytes.
// It opens with a hello, whose type byte is the connection's kind:
//   'A' attach  the screen, and the client's keys are the operator's;
//   'V' view    the screen, read-only: a key message drops the connection;
//   'S' status  one status line, then the door closes.
// The hello's payload is the protocol version, "1". An attached or viewing
// client then sends its window size and terminal type, and an attached one
// its keys. The door answers an attach or a view with the screen as a
// terminal byte stream (while the operator's shell runs on an attached
// client, that stream and the keys are the shell's terminal), and a status
// query with one line.
#pragma once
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

// What the door sends an attached client as the operator's shell starts on
// its terminal (leave the door's picture for the terminal's own screen) and
// as it ends (back to a clear picture).
constexpr std::string_view kToShellScreen = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
constexpr std::string_view kBackToDoorScreen = "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J";

std::string EncodeClientMessage(ClientMessageType type, std::string_view payload);
std::string EncodeWindowSize(int rows, int cols);

// Takes the client's bytes as they come, in any pieces. A message that
// breaks the rules (an unknown type, a hello that is not the first message,
// keys before a hello or after a view hello, a size of the wrong length)
// makes the stream bad for good: the door drops that client.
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

}  // namespace parlance
