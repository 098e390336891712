// Every screen a caller gets, on each kind of caller's terminal, against the
// operator's rows 1-24: a DOS-style BBS terminal (a clear homes the cursor),
// and libvterm and xterm.js as xterm-class terminals, each fed the bytes
// exactly as received since the call began; for a CP437 and a UTF-8 caller,
// on a serial line (a pty) and a telnet socket, through both chats and a
// refused page to the farewell.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/e2e/harness.h"
#include "tests/e2e/screen_compare.h"

namespace e2e {
namespace {

constexpr int kRows = 24;  // the operator's window above the status line
constexpr CallerTerminal kTerminals[] = {CallerTerminal::kDos, CallerTerminal::kLibvterm, CallerTerminal::kXtermJs};
constexpr std::string_view kBanner = "Parlance 6.1a";
constexpr std::string_view kPagingText = "Please Wait, Paging The System Operator... (Ctrl-K Aborts)";
constexpr std::string_view kBulletin = "\x1b[1;33mToday's bulletin\x1b[0m\r\nSecond line\r\n";

// A page tune of half a minute, so the operator answers well within it.
std::string LongTune() {
  std::string t;
  for (int i = 0; i < 150; ++i) t += "WAIT 20\r\n";
  return t;
}

int FindRow(const Picture& picture, std::string_view text) {
  for (std::size_t r = 0; r < picture.size(); ++r) {
    std::string row;
    for (const PcCell& cell : picture[r]) row += cell.text;
    if (row.find(text) != std::string::npos) return int(r);
  }
  return -1;
}

// Colour codes of 90-97 among the bytes.
int BrightCodes(const std::string& bytes) {
  int n = 0;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || bytes[end] != 'm') continue;
    const std::string params = ";" + bytes.substr(at + 2, end - at - 2) + ";";
    for (char c = '0'; c <= '7'; ++c) n += params.find(std::string(";9") + c + ";") != std::string::npos;
  }
  return n;
}

// The caller, on either kind of line.
struct Call {
  bool utf8 = false;
  bool socket = false;
  Pump pump;
  TempDir dir;
  std::unique_ptr<CallerLine> line;
  std::unique_ptr<TelnetClient> client;
  std::unique_ptr<Door> door;

  const std::string& received() const { return socket ? client->data() : line->received(); }
  void Type(std::string_view bytes) { socket ? client->SendData(bytes) : line->Type(bytes); }
};

// A screen of the visit: what brings it on, the caller's bytes that show
// it is there (in order, after what came before), and how the two screens
// line up: before the first clear the operator's screen holds its own
// banner above the caller's, so the rows are matched from `align` (the
// first row holding it on each side) down; empty means row for row, from
// row `from` (the rows above hold the operator's page notice).
struct Screen {
  const char* name;
  std::function<void(Call&)> act;
  std::vector<std::string> shows;
  std::string align;
  int from = 0;
};

// Waits for the screen on the caller's line, then until the DOS terminal
// and libvterm show what the operator's rows show; then xterm.js, once, on
// the same bytes.
void ExpectSamePicture(Call& call, const Screen& screen, std::size_t from) {
  SCOPED_TRACE(screen.name);
  ASSERT_TRUE(call.pump.Until([&] {
    std::size_t at = from;
    for (const std::string& part : screen.shows) {
      at = call.received().find(part, at);
      if (at == std::string::npos) return false;
      at += part.size();
    }
    return true;
  })) << "the caller never got " << screen.shows.back() << " after "
         << ::testing::PrintToString(call.received().substr(from)) << call.door->Dump();
  auto diff = [&](CallerTerminal terminal, const std::string& bytes, const Picture& op, std::string* error) {
    const Picture shown = CallerPicture(terminal, bytes, kRows, call.utf8, error);
    if (shown.empty()) return std::string("no picture");
    int shift = 0, first = screen.from;
    if (!screen.align.empty()) {
      first = FindRow(shown, screen.align);
      const int op_row = FindRow(op, screen.align);
      if (first < 0 || op_row < 0) return screen.align + " missing:" + Dump(shown) + Dump(op);
      shift = op_row - first;
    }
    return ComparePictures(shown, op, shift, first);
  };
  std::string bytes;
  Picture op;
  std::string apart;
  call.pump.Until([&] {
    bytes = call.received();
    op = PictureOf(call.door->screen());
    op.resize(kRows);  // row 25 is the operator's status line
    for (CallerTerminal terminal : {CallerTerminal::kDos, CallerTerminal::kLibvterm}) {
      apart = diff(terminal, bytes, op, nullptr);
      if (!apart.empty()) {
        apart = std::string(NameOf(terminal)) + ": " + apart;
        return false;
      }
    }
    return true;
  });
  EXPECT_TRUE(apart.empty()) << apart;
  std::string error;
  const std::string xterm = diff(CallerTerminal::kXtermJs, bytes, op, &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_TRUE(xterm.empty()) << "xterm.js: " << xterm;
}

// How a visit ends: the key the operator presses, and the line the
// farewell follows with the rows between (none: the farewell stands at the
// top of a cleared screen).
struct Ending {
  std::string key;
  std::string after;
  int gap = 1;
};

// The farewell: the door is gone, so the terminals are held against each
// other, and the farewell stands where it should.
void ExpectFarewell(Call& call, const Ending& ending) {
  call.door->Type(ending.key);
  ASSERT_TRUE(call.pump.Until([&] { return call.received().find(kFarewell) != std::string::npos; }))
      << call.door->Dump();
  EXPECT_EQ(call.door->WaitForExit(), 0) << call.door->Dump();
  std::vector<Picture> shown;
  for (CallerTerminal terminal : kTerminals) {
    std::string error;
    shown.push_back(CallerPicture(terminal, call.received(), kRows, call.utf8, &error));
    ASSERT_TRUE(error.empty()) << error;
    const int row = FindRow(shown.back(), kFarewell);
    const int expected = ending.after.empty() ? 0 : FindRow(shown.back(), ending.after) + ending.gap;
    EXPECT_EQ(row, expected) << NameOf(terminal) << Dump(shown.back());
    const std::string apart = ComparePictures(shown.back(), shown.front());
    EXPECT_TRUE(apart.empty()) << NameOf(terminal) << " / " << NameOf(kTerminals[0]) << ": " << apart;
  }
}

enum class Kind { kSplit, kLine, kRefused };

std::vector<Screen> Visit(Kind kind) {
  const std::string redrawn = "\x1b[2J";  // then the marker taken off the pane
  std::vector<Screen> screens = {
      {"greeting and reason prompt", [](Call&) {}, {std::string(kReasonPrompt)}, std::string(kBanner)},
      {"paging", [](Call& c) { c.Type("Need a hand\r"); }, {std::string(kPagingText)}, std::string(kBanner)},
  };
  if (kind == Kind::kSplit) {
    const std::vector<Screen> chat = {
        {"split screen after start", [](Call& c) { c.door->Type("c"); }, {"Remote User: John Smith", "_\x1b[3H"}, ""},
        {"split screen typed in",
         [](Call& c) {
           c.Type("Hello sysop, are you there?\r");
           c.door->WaitForText("are you there?");
           c.door->Type("Yes, right here.");
         },
         {"right here."}, ""},
        {"Ctrl-R", [](Call& c) { c.door->Type("\x12"); }, {redrawn, " \b"}, ""},
        {"Alt-U file", [](Call& c) { c.door->Type(keys::Alt('u')); c.door->WaitForText("Please Enter"); c.door->Type("bulletin.ans\r"); },
         {"Second line", "Press <Enter> To Continue"}, ""},
        {"after Alt-U", [](Call& c) { c.Type("\r"); }, {redrawn, " \b"}, ""},
        {"after Alt-J", [](Call& c) { c.door->Type(keys::Alt('j')); c.door->WaitForText("ps>"); c.door->Type("exit\r"); },
         {"Please Wait", redrawn, " \b"}, ""},
    };
    screens.insert(screens.end(), chat.begin(), chat.end());
  } else if (kind == Kind::kLine) {
    const std::vector<Screen> chat = {
        {"line chat after start", [](Call& c) { c.door->Type("c"); }, {"Hello John, This Is System Operator."},
         std::string(kBanner)},
        {"line chat scrolled",
         [](Call& c) {
           c.Type("Hello sysop, are you there?\r");
           c.door->WaitForText("are you there?");
           for (int i = 0; i < 25; ++i) c.door->Type("line " + std::to_string(i) + "\r");
           c.door->Type("last");
         },
         {"last"}, ""},
        {"Alt-U file", [](Call& c) { c.door->Type(keys::Alt('u')); c.door->WaitForText("Please Enter"); c.door->Type("bulletin.ans\r"); },
         {"Second line"}, ""},
        {"after Alt-J", [](Call& c) { c.door->Type(keys::Alt('j')); c.door->WaitForText("ps>"); c.door->Type("exit\r"); },
         {"[SysOp Has Returned, Thanks For Waiting!]"}, "[SysOp Has Returned"},
    };
    screens.insert(screens.end(), chat.begin(), chat.end());
  }
  return screens;
}

// Starts the door for a caller within paging hours, with a page tune that
// lasts, a file to send and a shell for the operator.
void Dial(Call& call, bool utf8, bool socket, const std::string& speed) {
  call.utf8 = utf8, call.socket = socket;
  WriteConfigWithinHours(call.dir);
  call.dir.Write("page.ra", LongTune());
  call.dir.Write("bulletin.ans", kBulletin);
  std::vector<EnvChange> env = {{"PARLANCE_CHARSET", utf8 ? "utf8" : "cp437"}, {"SHELL", "/bin/sh"},
                                {"PS1", "ps> "}, {"ENV", std::nullopt}};
  const uint16_t port = FreeLoopbackPort();
  if (socket) {
    call.client = std::make_unique<TelnetClient>(call.pump);
    env.push_back({"PARLANCE_COM1", "listen:127.0.0.1:" + std::to_string(port)});
  } else {
    call.line = std::make_unique<CallerLine>(call.pump);
    env.push_back({"PARLANCE_COM1", call.line->path()});
  }
  call.door = std::make_unique<Door>(call.pump, call.dir,
                                     std::vector<std::string>{"/P1", "/A1", speed, "/NJohn", "Smith!"}, env);
  if (socket) {
    ASSERT_TRUE(call.client->Connect(port, kTimeout, [&] { return call.door->finished(); }));
  }
}

TEST(CallerTerminals, EveryScreenMatchesTheOperatorsOnEachTerminal) {
  struct Case {
    const char* name;
    Kind kind;
    const char* speed;
    Ending ending;
  };
  const Case cases[] = {
      {"split screen", Kind::kSplit, "/S38400", {"\x1b", "", 0}},
      {"line chat", Kind::kLine, "/S1200", {"\x1b", "SysOp Chat Mode Exited At", 1}},
      {"page refused", Kind::kRefused, "/S38400", {"a", "The SysOp Can't Chat Right Now, Sorry", 2}},
  };
  for (const Case& c : cases) {
    for (bool utf8 : {false, true}) {
      for (bool socket : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (utf8 ? ", UTF-8" : ", CP437") + (socket ? ", socket" : ", pty"));
        Call call;
        ASSERT_NO_FATAL_FAILURE(Dial(call, utf8, socket, c.speed));
        for (const Screen& screen : Visit(c.kind)) {
          const std::size_t from = call.received().size();
          screen.act(call);
          ASSERT_NO_FATAL_FAILURE(ExpectSamePicture(call, screen, from));
          if (HasFailure()) break;
        }
        // The title's light cyan: bold alone for CP437, with its bright code
        // for UTF-8; a CP437 caller never gets a bright code.
        if (c.kind == Kind::kSplit) {
          EXPECT_NE(call.received().find(utf8 ? "\x1b[1;36;96;40m" : "\x1b[1;36;40m"), std::string::npos);
        }
        if (!utf8) { EXPECT_EQ(BrightCodes(call.received()), 0); }
        ASSERT_NO_FATAL_FAILURE(ExpectFarewell(call, c.ending));
        if (HasFailure()) return;
      }
    }
  }
}

// A text screen made for DOS terminals: a clear in the middle of it, and a
// rule that fills the last column before its line end. An xterm-class
// terminal shows it as the operator's screen does once the door has homed
// the clear and sent the wrap at once.
TEST(CallerTerminals, ADosTextScreenOnAUtf8CallersTerminal) {
  for (bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "pty");
    Call call;
    call.dir.Write("PAGE.ANS", "before the clear\r\n\x1b[2J\r\n\r\n\r\n\r\n\r\n\x1b[1;36m" + std::string(80, '\xC4') +
                                   "\r\nunder the rule\x1b[0m\r\n");
    ASSERT_NO_FATAL_FAILURE(Dial(call, true, socket, "/S38400"));
    const Screen screen{"text screen", [](Call& c) { c.Type("Need a hand\r"); }, {"under the rule"}, "", 4};
    ASSERT_TRUE(call.pump.Until([&] { return call.received().find(kReasonPrompt) != std::string::npos; }));
    const std::size_t from = call.received().size();
    screen.act(call);
    ASSERT_NO_FATAL_FAILURE(ExpectSamePicture(call, screen, from));
    EXPECT_EQ(FindRow(PictureOf(call.door->screen()), "under the rule"), 7) << call.door->Dump();
    call.Type("\x0b");  // Ctrl-K gives up the page
    EXPECT_EQ(call.door->WaitForExit(), 0) << call.door->Dump();
  }
}

}  // namespace
}  // namespace e2e
