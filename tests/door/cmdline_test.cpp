// Command-line options: the option table as typed by a BBS, and the messages
// that end the door.
#include "door/cmdline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <vector>

#include "core/context.h"
#include "tests/door/pcboard_file.h"
#include "tests/fakes/fakes.h"
#include "tests/texts/usage_screen.h"

// g++ 12 warns about designated initializers that leave out members with
// default values, which the expected results below do on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace parlance {
namespace {

using testing::Pcboard;
using testing::TempDir;
using testing::TestDoor;

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

struct Result {
  std::string name = "Unidentified User";
  bool ansi = false, avatar = false, bypass = false, local = false, config = false;
  uint16_t port = 0, baud = 0;
  std::string drop;
  bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Result& r) {
  return os << "{name '" << r.name << "' ansi " << r.ansi << " avatar " << r.avatar << " bypass "
            << r.bypass << " local " << r.local << " config " << r.config << " port " << r.port
            << " baud " << r.baud << " drop '" << r.drop << "'}";
}

Result Observe(const DoorContext& ctx) {
  const CallerInfo& c = ctx.caller;
  return {c.UserName, c.AnsiMode, c.AvatarMode, c.BypassPaging, c.LocalMode, c.ConfigMode,
          ctx.vars.PortNumber, ctx.vars.BaudRate, ctx.vars.DropFilePath};
}

TEST(CommandLine, OptionsActLeftToRight) {
  const std::string eleven_fillers = "X X X X X X X X X X X ";
  struct Case { std::string line; Result expected; };
  const std::vector<Case> cases = {
      {"/a1", {.ansi = true}},
      {"-A1", {.ansi = true}},
      {"-l /c", {.local = true, .config = true}},
      {"/NJohn Smith!", {.name = "John Smith"}},
      {"/N John Smith!", {.name = "John Smith"}},
      {"/NMary! /B", {.name = "Mary", .bypass = true}},
      {"/NJohn Smith /L", {.name = "John Smith -l", .local = true}},
      {"/NMcDONALD!", {.name = "Mcdonald"}},
      {"/N!", {.name = ""}},
      {"/NAbcdefghij Klmnopqrst Uvwxyzabcd Efghij!", {.name = "Abcdefghij Klmnopqrst Uvwxyzabcd Ef"}},
      {"/S38400", {.baud = 38400}},
      {"/S115200", {.baud = 115200 % 65536}},
      {"/SFAST", {.baud = 0}},
      {"/S2400 /S", {.baud = 0}},
      {"/P2", {.port = 1}},
      {"/P0", {.port = 65535}},
      {"/A2 /A0", {.ansi = false, .avatar = true}},
      {"/A2 /V0", {.ansi = true, .avatar = false}},
      {"/V1", {.ansi = true, .avatar = true}},
      {"/A1 /A9", {.ansi = true}},
      // Without a value character /P, /A and /V change nothing.
      {"/P2 /P", {.port = 1}},
      {"/A1 /A", {.ansi = true}},
      {"/V1 /V", {.ansi = true, .avatar = true}},
      // Unknown words and a missing option sign are ignored.
      {"/Z L / -", {}},
      // Only twelve parameters are held.
      {eleven_fillers + "/B /L", {.bypass = true}},
      {"/NJohn " + eleven_fillers + "Smith!", {.name = "John X X X X X X X X X X X"}},
      // Drop files: PCBOARD.SYS says 2400 baud, COM2, ANSI; DORINFO1.DEF says 600.
      {"/1 /S9600", {.name = "John Q Smith", .ansi = true, .port = 1, .baud = 9600, .drop = "PCBOARD.SYS"}},
      {"/S9600 /1", {.name = "John Q Smith", .ansi = true, .port = 1, .baud = 2400, .drop = "PCBOARD.SYS"}},
      {"/S9600 /2", {.name = "Jane Doe", .ansi = true, .port = 0, .baud = 9600, .drop = "DORINFO1.DEF"}},
      {"/A2 /1", {.name = "John Q Smith", .ansi = true, .avatar = false, .port = 1, .baud = 2400, .drop = "PCBOARD.SYS"}},
      {"/1 /DC:\\Pcb\\PCBOARD.SYS", {.name = "John Q Smith", .ansi = true, .port = 1, .baud = 2400, .drop = "C:\\Pcb\\PCBOARD.SYS"}},
      // The first reader leaves its name behind, so /2 reads PCBOARD.SYS too.
      {"/1 /2", {.name = " ", .ansi = false, .port = uint16_t(0 - 49), .baud = 2400, .drop = "PCBOARD.SYS"}},
      // DOOR32.SYS: a serial line's terminal on handle 3 at 57600, an Avatar
      // caller; a later option wins.
      {"/3", {.name = "Ann Lee", .ansi = true, .avatar = true, .port = 0, .baud = 57600, .drop = "DOOR32.SYS"}},
      {"/3 /A1 /V0 /S2400", {.name = "Ann Lee", .ansi = true, .port = 0, .baud = 2400, .drop = "DOOR32.SYS"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("PCBOARD.SYS", Pcboard('Y', "2400", "JOHN Q SMITH", '2'));
    dir.Write("DORINFO1.DEF", "BBS\r\nSYS\r\nOP\r\nCOM1\r\n600 BAUD,N,8,1\r\n0\r\nJANE\r\nDOE\r\nX\r\n3\r\n");
    dir.Write("door32.sys", "1\n3\n57600\nMy BBS\n7\nANN LEE\nann\n10\n60\n2\n4\n");
    TestDoor door;
    ParseCommandLine(door.ctx, Split(c.line));
    EXPECT_EQ(Observe(door.ctx), c.expected) << c.line;
  }
}

// The path keeps its case, given in one parameter or as the next one
// (as BBSes template "-D", "{dropFilePath}").
TEST(CommandLine, DropFilePathKeepsTheCaseTyped) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "/Node1");
  dir.Write("Node1/pcboard.sys", Pcboard('N', "Local", "SYSOP", '0'));
  const std::string path = dir.path() + "/Node1/PCBOARD.SYS";
  const std::vector<std::vector<std::string>> cases = {
      {"/d" + path, "/1"}, {"/D", path, "/1"}, {"-D", path, "/1"}, {"/D", "Node1/PCBOARD.SYS", "/1"}};
  for (const auto& args : cases) {
    TestDoor door;
    ParseCommandLine(door.ctx, args);
    EXPECT_EQ(door.ctx.vars.DropFilePath, args[0].size() > 2 ? path : args[1]) << ::testing::PrintToString(args);
    EXPECT_EQ(door.ctx.caller.UserName, "Sysop") << ::testing::PrintToString(args);
  }
  // An option after a bare /D is no path: the default name stands.
  TestDoor door;
  dir.Write("PCBOARD.SYS", Pcboard('N', "Local", "JOE", '0'));
  ParseCommandLine(door.ctx, {"/D", "/1", "/B"});
  EXPECT_EQ(door.ctx.vars.DropFilePath, "PCBOARD.SYS");
  EXPECT_TRUE(door.ctx.caller.BypassPaging);
}

// The long options come out before the others are read, wherever they
// stand; a later one of a kind wins; a value they cannot take is said.
TEST(CommandLine, LongOptionsComeOutOfTheParameters) {
  struct Case {
    std::vector<std::string> args;
    LongOptions options;
    std::vector<std::string> rest;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{"/3", "--line=connect:127.0.0.1:5000", "/NAnn!"}, {.line = "connect:127.0.0.1:5000"}, {"/3", "/NAnn!"}, ""},
      {{"--node=3", "--dir=/bbs/node3", "--charset=auto", "/2"},
       {.node = "3", .dir = "/bbs/node3", .charset = "auto"}, {"/2"}, ""},
      {{"--line=stdio", "--line=fd:3"}, {.line = "fd:3"}, {}, ""},
      // Unknown long options stay parameters, which ignore them.
      {{"--lines=3", "--Line=stdio"}, {}, {"--lines=3", "--Line=stdio"}, ""},
      {{"--node=65536"}, {.node = "65536"}, {}, "--node=65536 is not a node number (0-65535)"},
      {{"--node=-1"}, {.node = "-1"}, {}, "--node=-1 is not a node number (0-65535)"},
      {{"--charset=UTF8"}, {.charset = "UTF8"}, {}, "--charset=UTF8 is not cp437, utf8 or auto"},
      {{"--line="}, {}, {}, "--line needs a value"},
      // The value as the next argument, the way a BBS's door entry lists it.
      {{"--line", "stdio", "--node", "4", "/3"}, {.line = "stdio", .node = "4"}, {"/3"}, ""},
      {{"/3", "--dir"}, {}, {"/3"}, "--dir needs a value"},
  };
  for (const auto& c : cases) {
    const SplitArgs split = SplitLongOptions(c.args);
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(split.options.line, c.options.line) << what;
    EXPECT_EQ(split.options.node, c.options.node) << what;
    EXPECT_EQ(split.options.dir, c.options.dir) << what;
    EXPECT_EQ(split.options.charset, c.options.charset) << what;
    EXPECT_EQ(split.rest, c.rest) << what;
    EXPECT_EQ(split.problem, c.problem) << what;
  }
}

// Said on the console and on standard error; a missing drop file is named
// with the full path looked for.
TEST(CommandLine, FailuresShowTheirMessageAndEndWithCode1) {
  struct Case { std::vector<std::string> args; std::vector<std::string> lines; std::string tried; };
  const std::vector<Case> cases = {
      {{},
       {"\xFE No Command Line Parameters Specified, Parlance Aborted!",
        testing::kTypeForHelp}, ""},
      {{"/1", "/L"}, {"\xFE PCBOARD.SYS File Not Found, Parlance Aborted!"}, "PCBOARD.SYS"},
      {{"/2"}, {"\xFE DORINFO.DEF File Not Found, Parlance Aborted!"}, "DORINFO1.DEF"},
      {{"/DMISSING.DEF", "/2", "/L"}, {"\xFE DORINFO.DEF File Not Found, Parlance Aborted!"}, "MISSING.DEF"},
      {{"/Dno/where/DOOR32.SYS", "/3"}, {"\xFE DOOR32.SYS File Not Found, Parlance Aborted!"}, "no/where/DOOR32.SYS"},
      {{"/3", "/L"}, {"\xFE DOOR32.SYS File Not Found, Parlance Aborted!"}, "DOOR32.SYS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    TempDir dir;
    TestDoor door;
    try {
      ParseCommandLine(door.ctx, c.args);
      ADD_FAILURE() << "no exit";
    } catch (const DoorExit& e) {
      EXPECT_EQ(e.code, 1);
    }
    std::vector<std::string> lines = c.lines;
    if (!c.tried.empty()) lines.push_back("  Path Tried: " + dir.path() + "/" + c.tried);
    EXPECT_EQ(door.display.lines, lines);
    EXPECT_EQ(door.display.errors, lines);
    EXPECT_FALSE(door.ctx.caller.LocalMode);  // nothing after the failure acts
  }
}

}  // namespace
}  // namespace parlance
