// Files by DOS-style names: lookup in another case, only ordinary files read
// and never more than asked, whole-file replacement that a failure cannot
// half do, DOS text lines.
#include "files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tests/fakes/fakes.h"
#include "tests/platform/descriptors.h"

namespace parlance {
namespace {

namespace fs = std::filesystem;
using testing::Describe;
using testing::FileSizeLimit;
using testing::kNotFiles;
using testing::TempDir;

TEST(Files, FindFileExactThenAnyCase) {
  TempDir dir;
  dir.Write("pcboard.sys", "lower");
  dir.Write("Exact.TXT", "exact");
  dir.Write("exact.txt", "other");
  EXPECT_EQ(FindFile("PCBOARD.SYS"), "pcboard.sys");
  EXPECT_EQ(FindFile("pcboard.sys"), "pcboard.sys");
  EXPECT_EQ(FindFile("Exact.TXT"), "Exact.TXT");  // the exact name wins
  EXPECT_EQ(FindFile("EXACT.TXT"), "Exact.TXT");  // else the first in byte order
  EXPECT_EQ(FindFile(dir.path() + "/PcBoard.Sys"), dir.path() + "/pcboard.sys");
  EXPECT_EQ(FindFile("DORINFO1.DEF"), std::nullopt);
  EXPECT_EQ(FindFile(""), std::nullopt);
  EXPECT_EQ(FindFile("no-such-dir/PCBOARD.SYS"), std::nullopt);
}

TEST(Files, ReadAndReplaceWholeFiles) {
  TempDir dir;
  const std::string bytes("a\0b\r\n\xfe", 6);
  ASSERT_TRUE(ReplaceFile("NEW.DAT", bytes));
  EXPECT_EQ(dir.Read("NEW.DAT"), bytes);
  EXPECT_EQ(ReadWholeFile("new.dat", 100), bytes);
  ASSERT_TRUE(ReplaceFile("NEW.DAT", "x"));  // replaces, never appends
  EXPECT_EQ(ReadWholeFile("NEW.DAT", 100), "x");
  EXPECT_EQ(ReadWholeFile("MISSING.DAT", 100), std::nullopt);
  EXPECT_FALSE(ReplaceFile("no-such-dir/NEW.DAT", "x"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"NEW.DAT"}) << "no temporary file is left";
}

TEST(Files, ReadStopsAtItsLimit) {
  TempDir dir;
  dir.Write("REC.DAT", "abcdefgh");
  struct Case { std::size_t limit; std::string out; };
  const std::vector<Case> cases = {{0, ""}, {3, "abc"}, {8, "abcdefgh"}, {100, "abcdefgh"}};
  for (const auto& c : cases) EXPECT_EQ(ReadWholeFile("REC.DAT", c.limit), c.out) << c.limit;
  // A huge file is read only as far as asked.
  dir.Write("HUGE.DAT", "");
  fs::resize_file("HUGE.DAT", uintmax_t(64) << 30);
  EXPECT_EQ(ReadWholeFile("HUGE.DAT", 5000), std::string(5000, '\0'));
}

// A FIFO opened for reading would wait for a writer: the alarm ends the
// suite if one does.
TEST(Files, OnlyOrdinaryFilesAreOpened) {
  TempDir dir;
  alarm(20);
  for (auto kind : kNotFiles) {
    SCOPED_TRACE(Describe(kind));
    dir.MakeNotAFile("PAGE.RA", kind);
    EXPECT_FALSE(InputFile::Open("PAGE.RA"));
    EXPECT_FALSE(InputFile::Open("page.ra")) << "nor when found in another case";
    EXPECT_EQ(ReadWholeFile("PAGE.RA", 100), std::nullopt);
    fs::remove("PAGE.RA");
  }
  EXPECT_FALSE(InputFile::Open("/dev/null"));
  alarm(0);
  // A link to an ordinary file is that file.
  dir.Write("TUNE.TXT", "TONE 440 50");
  fs::create_symlink("TUNE.TXT", "PAGE.RA");
  EXPECT_EQ(ReadWholeFile("PAGE.RA", 100), "TONE 440 50");
}

TEST(Files, OpenFilesAreNotInheritedByChildPrograms) {
  TempDir dir;
  dir.Write("PAGE.RA", "x");
  auto file = InputFile::Open("PAGE.RA");
  ASSERT_TRUE(file);
  EXPECT_EQ(testing::CloseOnExecOf("PAGE.RA"), true);
}

TEST(Files, ReplacingKeepsTheOldFileMode) {
  TempDir dir;
  dir.Write("PARLANCE.CFG", "old");
  ::chmod("PARLANCE.CFG", 0640);
  ASSERT_TRUE(ReplaceFile("PARLANCE.CFG", "new"));
  EXPECT_EQ(dir.Read("PARLANCE.CFG"), "new");
  EXPECT_EQ(fs::status("PARLANCE.CFG").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(Files, ReplacingThroughALinkReplacesItsTarget) {
  TempDir dir;
  dir.Write("shared.cfg", "old");
  fs::create_symlink("shared.cfg", "PARLANCE.CFG");
  ASSERT_TRUE(ReplaceFile("PARLANCE.CFG", "new"));
  EXPECT_TRUE(fs::is_symlink("PARLANCE.CFG"));
  EXPECT_EQ(dir.Read("shared.cfg"), "new");
}

// A disk that fills up halfway through the write: the old file, or none, is
// what stays.
TEST(Files, AFailedReplaceLeavesTheOldFileOrNone) {
  TempDir dir;
  const std::string content(1000, 'n');
  {
    FileSizeLimit full(100);
    EXPECT_FALSE(ReplaceFile("NEW.DAT", content));
  }
  EXPECT_TRUE(dir.Names().empty()) << "neither the file nor a temporary one";

  dir.Write("OLD.DAT", "old content");
  {
    FileSizeLimit full(100);
    EXPECT_FALSE(ReplaceFile("OLD.DAT", content));
  }
  EXPECT_EQ(dir.Read("OLD.DAT"), "old content");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"OLD.DAT"});
}

TEST(Files, WhatIsNotAnOrdinaryFileIsNeverReplaced) {
  TempDir dir;
  for (auto kind : kNotFiles) {
    SCOPED_TRACE(Describe(kind));
    dir.MakeNotAFile("PARLANCE.CFG", kind);
    EXPECT_FALSE(ReplaceFile("PARLANCE.CFG", "new"));
    const auto status = fs::symlink_status("PARLANCE.CFG").type();
    EXPECT_EQ(status, kind == testing::NotAFile::Fifo        ? fs::file_type::fifo
                      : kind == testing::NotAFile::Directory ? fs::file_type::directory
                                                             : fs::file_type::symlink);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"PARLANCE.CFG"});
    fs::remove("PARLANCE.CFG");
  }
  fs::create_symlink("nowhere.cfg", "PARLANCE.CFG");  // a link to nothing
  EXPECT_FALSE(ReplaceFile("PARLANCE.CFG", "new"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"PARLANCE.CFG"});
}

// A log shared by doors: a new one holds its header and first content from
// the moment it exists, or is not made at all; an existing one only grows.
TEST(Files, AppendLogMakesANewLogWholeOrNotAtAll) {
  TempDir dir;
  {
    FileSizeLimit full(10);
    EXPECT_FALSE(AppendLog::Open("NEW.LOG", "header\r\n", "first\r\n"));
  }
  EXPECT_TRUE(dir.Names().empty()) << "neither an empty log nor a temporary one";

  auto log = AppendLog::Open("NEW.LOG", "header\r\n", "first\r\n");
  ASSERT_TRUE(log);
  EXPECT_TRUE(log->Append("second\r\n"));
  EXPECT_EQ(dir.Read("NEW.LOG"), "header\r\nfirst\r\nsecond\r\n");
  const auto again = AppendLog::Open("NEW.LOG", "header\r\n", "third\r\n");
  EXPECT_TRUE(again);
  EXPECT_EQ(testing::CloseOnExecOf("NEW.LOG"), true) << "not inherited by child programs";
  EXPECT_EQ(dir.Read("NEW.LOG"), "header\r\nfirst\r\nsecond\r\nthird\r\n") << "no second header";
  {
    FileSizeLimit full(dir.Read("NEW.LOG").size() + 3);
    EXPECT_FALSE(log->Append("cut short\r\n"));
  }
  EXPECT_TRUE(log->Append("after\r\n"));
  EXPECT_EQ(dir.Read("NEW.LOG"), "header\r\nfirst\r\nsecond\r\nthird\r\ncutafter\r\n")
      << "a cut-short write loses its own rest only";
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"NEW.LOG"});

  for (auto kind : kNotFiles) {
    SCOPED_TRACE(Describe(kind));
    dir.MakeNotAFile("ODD.LOG", kind);
    EXPECT_FALSE(AppendLog::Open("ODD.LOG", "header\r\n", "x\r\n"));
    EXPECT_NE(fs::symlink_status("ODD.LOG").type(), fs::file_type::regular);
    fs::remove("ODD.LOG");
  }
}

TEST(Files, SplitDosLines) {
  struct Case { std::string in; std::vector<std::string> out; };
  const std::vector<Case> cases = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\n\r\nc", {"a", "", "c"}},
      {"a\rb\r", {"a", "b"}},           // a lone CR ends a line
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},       // LF CR is two line ends
      {"\n", {""}},
      {"3\x1a\r\nmore\r\n", {"3"}},     // Ctrl-Z ends the text
      {"\x1a" "a", {}},
      {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
      {"abcdefg\r\nhi", {"abcde", "hi"}},  // cut to what is kept
  };
  for (const auto& c : cases) EXPECT_EQ(SplitDosLines(c.in, 5), c.out) << "'" << c.in << "'";
  EXPECT_EQ(SplitDosLines("a\nb\nc\nd\n", 5, 2), (std::vector<std::string>{"a", "b"}));
}

// Lines read from a file in blocks are the lines of the text: a line across
// a block's end, and one longer than a block passed over to its end.
TEST(Files, DosTextReadFromAFileInBlocks) {
  TempDir dir;
  const std::string text = std::string(4095, 'a') + "\r\n" + std::string(10000, 'b') + "\rc\n" +
                           std::string(3000, 'd') + "\x1a" "e\n";
  dir.Write("T.TXT", text);
  auto read_all = [](DosTextReader& r) {
    std::vector<std::string> lines;
    while (!r.AtEnd()) lines.push_back(r.ReadLine(255));
    return lines;
  };
  DosTextReader streamed(*InputFile::Open("T.TXT"), 1 << 20);
  DosTextReader in_memory(text);
  const auto lines = read_all(streamed);
  EXPECT_EQ(lines, read_all(in_memory));
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(255, 'a'), std::string(255, 'b'), "c",
                                             std::string(255, 'd')}));
  // Past its limit the file has ended, in the middle of a line or not.
  DosTextReader limited(*InputFile::Open("T.TXT"), 4097);
  EXPECT_EQ(read_all(limited), std::vector<std::string>{std::string(255, 'a')});
  DosTextReader cut(*InputFile::Open("T.TXT"), 4098);
  EXPECT_EQ(read_all(cut), (std::vector<std::string>{std::string(255, 'a'), "b"}));
}

TEST(Files, CurrentDirectoryEndsWithSlash) {
  TempDir dir;
  EXPECT_EQ(CurrentDirectory(), dir.path() + "/");
}

}  // namespace
}  // namespace parlance
