// PCBOARD.SYS and DORINFO1.DEF as BBS packages leave them: DOS and Unix line
// ends, NUL and space padding, lower-case names, local logins, short files;
// huge files and names that are not ordinary files.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "door/dropfiles.h"
#include "core/context.h"
#include "tests/fakes/fakes.h"
#include "tests/door/pcboard_file.h"

namespace parlance {
namespace {

using testing::Pcboard;
using testing::TempDir;
using testing::TestDoor;

constexpr uint16_t kPresetBaud = 9600;
// Port characters count from '1', code 49, and the result wraps in 16 bits: '1' gives 0, '0' gives
// 65535, and a byte of code 0 gives 65487.
constexpr uint16_t kNoDigit = uint16_t(0 - 49);  // a port character of code 0

// What a reader changed, read back from a door whose modes were all set.
struct Read {
  std::string name;
  bool ansi;
  uint16_t port, baud;
  bool operator==(const Read&) const = default;
};

// GoogleTest finds this through the argument's namespace and prints both records with it when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const Read& r) {
  return os << "{'" << r.name << "' ansi " << r.ansi << " port " << r.port << " baud " << r.baud << "}";
}

// The reader is given no path, so it looks for its default name in the current directory, which
// the TempDir has to provide before the reader runs. A row with a lower-case file name therefore
// also tests the search that ignores case.
Read RunReader(bool (*reader)(DoorContext&), const std::string& file, const std::string& content) {
  TempDir dir;
  dir.Write(file, content);
  TestDoor door;
  // A row that expects 9600 back shows that the reader left the speed alone; no row asks for 9600
  // in its file.
  door.ctx.vars.BaudRate = kPresetBaud;
  door.ctx.caller.AvatarMode = door.ctx.caller.AnsiMode = door.ctx.caller.LocalMode = true;
  // These are EXPECT and not ASSERT because a fatal assertion returns without a value, which a
  // function returning Read cannot do.
  EXPECT_TRUE(reader(door.ctx)) << file;
  EXPECT_FALSE(door.ctx.caller.AvatarMode) << "readers clear Avatar";
  EXPECT_TRUE(door.ctx.caller.LocalMode) << "readers leave local mode alone";
  return {door.ctx.caller.UserName, door.ctx.caller.AnsiMode, door.ctx.vars.PortNumber,
          door.ctx.vars.BaudRate};
}

TEST(DropFiles, PcboardSys) {
  const std::string named = Pcboard('Y', "38400", "JOHN Q SMITH", '1');
  struct Case { const char* what; std::string file, content; Read expected; };
  // "Local" and "600" leave the preset speed, while " 2400" is read past its leading space. The
  // NUL-padded fields are built with explicit lengths, 5 and 25, since a plain literal would end
  // at its first NUL. Cutting at 90 keeps six bytes of the name, which starts at 84, so "JOHN Q"
  // remains and the port byte at 125 reads as 0, giving kNoDigit.
  const std::vector<Case> cases = {
      {"modem caller", "PCBOARD.SYS", named, {"John Q Smith", true, 0, 38400}},
      {"lower-case file name", "pcboard.sys", named, {"John Q Smith", true, 0, 38400}},
      {"local login", "PCBOARD.SYS", Pcboard('N', "Local", "SYSOP", '0'), {"Sysop", false, 65535, kPresetBaud}},
      {"lower-case y", "PCBOARD.SYS", Pcboard('y', " 2400", "A B", '2'), {"A B", true, 1, 2400}},
      {"graphics 7", "PCBOARD.SYS", Pcboard('7', "600", "A", '2'), {"A", false, 1, kPresetBaud}},
      {"NUL padded", "PCBOARD.SYS",
       Pcboard('Y', std::string("1200\0", 5), std::string("MARY\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 25), '2'),
       {"Mary", true, 1, 1200}},
      // PCBoard 14 writes 128 bytes: the port at 125 is still there.
      {"128-byte file", "PCBOARD.SYS", named.substr(0, 128), {"John Q Smith", true, 0, 38400}},
      // Cut short inside the name: what is missing reads as zero.
      {"cut in the name", "PCBOARD.SYS", named.substr(0, 90), {"John Q", true, kNoDigit, 38400}},
      {"empty file", "PCBOARD.SYS", "", {"", false, kNoDigit, kPresetBaud}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunReader(ReadPcboardSys, c.file, c.content), c.expected) << c.what;
}

// The last line gets a line end too, so a case that needs a file without one cuts it off again.
// The DOOR32.SYS cases are built with this as well.
std::string Dorinfo(const std::vector<std::string>& lines, const char* eol = "\r\n") {
  std::string s;
  for (const auto& l : lines) s += l + eol;
  return s;
}

TEST(DropFiles, DorinfoDef) {
  auto lines = [](std::string port, std::string speed, std::string first, std::string last,
                  std::string graphics) {
    return std::vector<std::string>{"MY BBS", "JOE", "SYSOP", port, speed, "0", first, last,
                                    "SPRINGFIELD, IL", graphics, "100", "45"};
  };
  const auto modem = lines("COM2", "38400 BAUD,N,8,1", "JOHN", "SMITH", "3");
  struct Case { const char* what; std::string file, content; Read expected; };
  // The speed counts only when a space follows it, so "2400" alone keeps 9600, as does "600 BAUD".
  // The two names are joined with a space even when empty, hence " " and "Sysop ". In the long
  // name 30 X's, the space and four Y's make 35 characters, where it is cut. "COM" has no fourth
  // character and so gives kNoDigit. The literal after Ctrl-Z is split because the hex escape
  // would otherwise take in the digits of 2400.
  const std::vector<Case> cases = {
      {"CR LF file", "DORINFO1.DEF", Dorinfo(modem), {"John Smith", true, 1, 38400}},
      {"LF file, lower-case name", "dorinfo1.def", Dorinfo(modem, "\n"), {"John Smith", true, 1, 38400}},
      {"CR file", "DORINFO1.DEF", Dorinfo(modem, "\r"), {"John Smith", true, 1, 38400}},
      {"Ctrl-Z ends the file", "DORINFO1.DEF", Dorinfo({"B", "A", "S", "COM2", "2400 BAUD", "0", "JO", "X", "C", "3\x1a"}),
       {"Jo X", true, 1, 2400}},
      {"nothing read past Ctrl-Z", "DORINFO1.DEF",
       Dorinfo({"B", "A", "S", "COM2", "\x1a" "2400 BAUD", "0", "JO", "X", "C", "3"}), {" ", false, 1, kPresetBaud}},
      {"no line end at the end", "DORINFO1.DEF", Dorinfo(modem).substr(0, Dorinfo(modem).size() - 2),
       {"John Smith", true, 1, 38400}},
      {"local login", "DORINFO1.DEF", Dorinfo(lines("COM0", "0 BAUD,N,8,1", "SYSOP", "", "1")),
       {"Sysop ", false, 65535, kPresetBaud}},
      {"600 baud", "DORINFO1.DEF", Dorinfo(lines("COM1", "600 BAUD,N,8,1", "A", "B", "1")), {"A B", false, 0, kPresetBaud}},
      {"speed without a space", "DORINFO1.DEF", Dorinfo(lines("COM1", "2400", "A", "B", "1")), {"A B", false, 0, kPresetBaud}},
      {"port COM", "DORINFO1.DEF", Dorinfo(lines("COM", "2400 BAUD", "A", "B", "0")), {"A B", false, kNoDigit, 2400}},
      {"trailing spaces kept", "DORINFO1.DEF", Dorinfo(lines("COM1", "1200 BAUD", "JOHN  ", "SMITH", "3")),
       {"John   Smith", true, 0, 1200}},
      {"five lines", "DORINFO1.DEF", Dorinfo({"BBS", "A", "B", "COM1", "2400 BAUD"}), {" ", false, 0, 2400}},
      {"long name", "DORINFO1.DEF", Dorinfo(lines("COM1", "300 BAUD", std::string(30, 'X'), "YYYYYYYYYY", "3")),
       {"X" + std::string(29, 'x') + " Yyyy", true, 0, 300}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunReader(ReadDorinfoDef, c.file, c.content), c.expected) << c.what;
}

// What DOOR32.SYS gives, read into a door preset as a BBS command line
// might have left it: COM1, 9600 baud, ANSI on, node 0.
struct Door32 {
  std::string name;
  // Here local comes from the reader's note and not from the caller's LocalMode, which this test
  // does not look at.
  bool ansi, avatar, local;
  uint16_t port, baud, node;
  // Holds the line the file named, or "none, handle N" when its handle hands nothing over, so that
  // one comparison covers both outcomes.
  std::string line;
  bool operator==(const Door32&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Door32& r) {
  return os << "{'" << r.name << "' ansi " << r.ansi << " avatar " << r.avatar << " local " << r.local
            << " port " << r.port << " baud " << r.baud << " node " << r.node << " line '" << r.line << "'}";
}

TEST(DropFiles, Door32Sys) {
  // comm type, handle, speed, real name, alias, emulation, node
  auto file = [](std::string comm, std::string handle, std::string speed, std::string name,
                 std::string alias, std::string emulation, const char* eol = "\r\n") {
    return Dorinfo({comm, handle, speed, "Mystic BBS", "12", name, alias, "20", "45", emulation, "3"}, eol);
  };
  const std::string sixty(60, 'z');
  struct Case { const char* what; std::string file, content; Door32 expected; };
  // Emulation 0 clears both modes, 1, 3 and 4 leave ANSI alone on, 2 sets ANSI and Avatar, and 9
  // keeps the preset, which is both. Handle 0 is no line for comm type 2 but is terminal:0 for
  // comm type 1. The speed is kept in 16 bits, so 115200 becomes 49664, and unlike in the other
  // readers a speed of 0 is stored. The alias is used only when the real name is empty.
  const std::vector<Case> cases = {
      {"telnet socket", "DOOR32.SYS", file("2", "5", "38400", "JOHN SMITH", "js", "1"),
       {"John Smith", true, false, false, 0, 38400, 3, "socket:5"}},
      {"LF lines, lower-case file name", "door32.sys", file("2", "7", "115200", "mary", "m", "0", "\n"),
       {"Mary", false, false, false, 0, uint16_t(115200 % 65536), 3, "socket:7"}},
      // A handle that hands no line over leaves the line to be named.
      {"no handle (-1)", "DOOR32.SYS", file("2", "-1", "0", "A B", "", "3"),
       {"A B", true, false, false, 0, 0, 3, "none, handle -1"}},
      {"a socket on handle 0", "DOOR32.SYS", file("2", "0", "0", "A B", "", "3"),
       {"A B", true, false, false, 0, 0, 3, "none, handle 0"}},
      {"serial line's terminal", "DOOR32.SYS", file("1", "2", "2400", "A", "", "2"),
       {"A", true, true, false, 0, 2400, 3, "terminal:2"}},
      {"tabs and spaces around values", "DOOR32.SYS", file("2\t", " \t5 ", "\t9600", "A", "", " 1\t"),
       {"A", true, false, false, 0, 9600, 3, "socket:5"}},
      {"serial line with no handle", "DOOR32.SYS", file("1", "-1", "2400", "A", "", "1"),
       {"A", true, false, false, 0, 2400, 3, "none, handle -1"}},
      {"a serial line's terminal on handle 0", "DOOR32.SYS", file("1", "0", "2400", "A", "", "1"),
       {"A", true, false, false, 0, 2400, 3, "terminal:0"}},
      {"local login", "DOOR32.SYS", file("0", "0", "0", "Sysop", "", "4"),
       {"Sysop", true, false, true, 0, 0, 3, ""}},
      {"alias when no real name", "DOOR32.SYS", file("2", "5", "9600", "", "  DARK   STAR ", "3"),
       {"Dark Star", true, false, false, 0, 9600, 3, "socket:5"}},
      {"a name over 35 characters is cut", "DOOR32.SYS", file("2", "5", "9600", sixty, "", "1"),
       {"Z" + std::string(34, 'z'), true, false, false, 0, 9600, 3, "socket:5"}},
      {"unknown emulation changes no mode", "DOOR32.SYS", file("2", "5", "9600", "A", "", "9"),
       {"A", true, true, false, 0, 9600, 3, "socket:5"}},
      // Missing lines change nothing they would have set.
      {"three lines", "DOOR32.SYS", Dorinfo({"2", "6", "19200"}),
       {"Unidentified User", true, true, false, 0, 19200, 0, "socket:6"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write(c.file, c.content);
    TestDoor door;
    door.ctx.vars.BaudRate = kPresetBaud;
    // Both modes start on, so a row that expects one off proves that the reader cleared it.
    door.ctx.caller.AnsiMode = door.ctx.caller.AvatarMode = true;
    EXPECT_TRUE(ReadDoor32Sys(door.ctx)) << c.what;
    const auto& v = door.ctx.vars;
    const auto& k = door.ctx.caller;
    // What is left to the choice of the line once the command line is read.
    const Door32LineNote& note = Door32LineNoteOf(door.ctx);
    // A non-empty no_line_handle decides the text, and DropFileLine is compared only when it is
    // empty.
    const std::string line = note.no_line_handle.empty() ? v.DropFileLine : "none, handle " + note.no_line_handle;
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((Door32{k.UserName, k.AnsiMode, k.AvatarMode, note.local, v.PortNumber, v.BaudRate,
                      v.NodeNumber.value_or(0), line}),
              c.expected)
        << c.what;
  }
}

// A DOOR32.SYS that names no line the door can take ends the run at /3,
// with a line naming the cause on the console and standard error.
TEST(DropFiles, Door32SysThatNamesNoUsableLineEndsTheRun) {
  struct Case { const char* what; std::string content, message; };
  // A bad value is quoted with at most 20 characters and then "...", so ten million nines give a
  // short message, and the escape byte shows as "?". Handle -1 is accepted elsewhere as "no line",
  // but -2 is refused. A missing second line is reported as an empty handle.
  const std::vector<Case> cases = {
      {"empty file", "", "no comm type (0, 1 or 2)"},
      {"garbage comm type", "telnet\r\n5\r\n", "comm type \"telnet\", which is not 0, 1 or 2"},
      {"10 MB on line 1", std::string(10 << 20, '9'),
       "comm type \"" + std::string(20, '9') + "...\", which is not 0, 1 or 2"},
      {"control bytes shown as ?", "\x1b[2J\r\n5\r\n", "comm type \"?[2J\", which is not 0, 1 or 2"},
      {"handle not a number", "2\r\nabc\r\n", "handle \"abc\", which is not a descriptor number"},
      {"negative handle", "2\r\n-2\r\n", "handle \"-2\", which is not a descriptor number"},
      {"no handle", "1\r\n", "handle \"\", which is not a descriptor number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("DOOR32.SYS", c.content);
    TestDoor door;
    try {
      ReadDoor32Sys(door.ctx);
      // This failure is not fatal, so the messages are still compared when the reader returns
      // normally.
      ADD_FAILURE() << "the run went on";
    } catch (const DoorExit& e) {
      EXPECT_EQ(e.code, 1);
    }
    // The space ends the hex escape; a D directly after it would be read as one more digit.
    const std::string line = "\xFE DOOR32.SYS names " + c.message;
    // Comparing whole vectors also proves that the message is given once in each place and that
    // nothing else is printed.
    EXPECT_EQ(door.display.errors, std::vector<std::string>{line});
    EXPECT_EQ(door.display.lines, std::vector<std::string>{line});
    EXPECT_EQ(door.ctx.vars.DropFileLine, "");
  }
}

struct ReaderCase {
  const char* file;
  bool (*reader)(DoorContext&);
};
// HugeFilesAreReadOnlyAsFarAsUsed pairs its contents and names with these entries by index, so a
// new or moved entry needs the same change there.
const ReaderCase kReaders[] = {
    {"PCBOARD.SYS", ReadPcboardSys}, {"DORINFO1.DEF", ReadDorinfoDef}, {"DOOR32.SYS", ReadDoor32Sys}};

// A huge file is read only as far as a reader can use it: a PCBOARD.SYS
// record, the first 20 lines of DORINFO1.DEF.
TEST(DropFiles, HugeFilesAreReadOnlyAsFarAsUsed) {
  const std::string dorinfo = Dorinfo({"B", "A", "S", "COM2", "2400 BAUD", "0", "JOHN", "SMITH", "C", "3"});
  const std::string door32 = Dorinfo({"2", "5", "9600", "BBS", "1", "JOHN DOE", "", "1", "1", "1"});
  const std::string contents[] = {Pcboard('Y', "38400", "JOHN Q SMITH", '1'), dorinfo, door32};
  const std::string names[] = {"John Q Smith", "John Smith", "John Doe"};
  for (std::size_t i = 0; i < std::size(kReaders); ++i) {
    SCOPED_TRACE(kReaders[i].file);
    TempDir dir;
    dir.Write(kReaders[i].file, contents[i]);
    // Growing the file to 64 GiB adds only zero bytes. In the two text files they form an eleventh
    // line with no end, so a reader that looked for its line end without a limit would go through
    // all of it. The cast comes before the shift because 64 << 30 does not fit an int.
    std::filesystem::resize_file(kReaders[i].file, uintmax_t(64) << 30);
    TestDoor door;
    ASSERT_TRUE(kReaders[i].reader(door.ctx));
    EXPECT_EQ(door.ctx.caller.UserName, names[i]);
    EXPECT_TRUE(door.ctx.caller.AnsiMode);
  }
}

// A device, a FIFO or a directory named on /D is a file that cannot be
// opened: the reader fails at once and changes nothing.
TEST(DropFiles, WhatIsNotAnOrdinaryFileCannotBeRead) {
  for (const auto& r : kReaders) {
    for (auto kind : testing::kNotFiles) {
      SCOPED_TRACE(std::string(r.file) + " as " + testing::Describe(kind));
      TempDir dir;
      dir.MakeNotAFile(r.file, kind);
      TestDoor door;
      // The path is given in full here, as /D would give it, instead of being left to the default
      // name.
      door.ctx.vars.DropFilePath = dir.path() + "/" + r.file;
      door.ctx.vars.BaudRate = kPresetBaud;
      // Returning false is the answer for a file that cannot be opened; ReadDoor32Sys throws
      // DoorExit only over contents it did read, even empty ones. A plain open of a FIFO with no
      // writer would block here instead of failing.
      EXPECT_FALSE(r.reader(door.ctx));
      EXPECT_EQ(door.ctx.caller.UserName, "Unidentified User");
      EXPECT_EQ(door.ctx.vars.BaudRate, kPresetBaud);
    }
  }
}

TEST(DropFiles, ReadersStoreTheirDefaultName) {
  TempDir dir;
  TestDoor door;
  EXPECT_FALSE(ReadDorinfoDef(door.ctx));
  EXPECT_EQ(door.ctx.vars.DropFilePath, "DORINFO1.DEF");
  EXPECT_EQ(door.ctx.caller.UserName, "Unidentified User");  // nothing else changed
  // Each reader needs a fresh door, because the one before has left its own file name in
  // DropFilePath and a path already set is used as it is.
  TestDoor other;
  EXPECT_FALSE(ReadPcboardSys(other.ctx));
  EXPECT_EQ(other.ctx.vars.DropFilePath, "PCBOARD.SYS");
  TestDoor third;
  EXPECT_FALSE(ReadDoor32Sys(third.ctx));
  EXPECT_EQ(third.ctx.vars.DropFilePath, "DOOR32.SYS");
}

TEST(DropFiles, FixedFieldText) {
  // NULs are dropped without ending the text, so A and B join; the outer spaces go, and the two
  // between B and C become one, which gives "AB C".
  const uint8_t bytes[] = {' ', 'A', 0, 'B', ' ', ' ', 'C', ' ', 0};
  EXPECT_EQ(FixedFieldText(bytes, sizeof bytes), "AB C");
  EXPECT_EQ(FixedFieldText(bytes, 0), "");
}

}  // namespace
}  // namespace parlance
