// Files by DOS-style names: lookup in another case, DOS text lines, writes.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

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

TEST(Files, ReadAndWriteWholeFiles) {
  TempDir dir;
  const std::string bytes("a\0b\r\n\xfe", 6);
  ASSERT_TRUE(WriteNewFile("NEW.DAT", bytes));
  EXPECT_EQ(dir.Read("NEW.DAT"), bytes);
  EXPECT_EQ(ReadWholeFile("new.dat"), bytes);
  ASSERT_TRUE(WriteNewFile("NEW.DAT", "x"));  // replaces, never appends
  EXPECT_EQ(ReadWholeFile("NEW.DAT"), "x");
  EXPECT_EQ(ReadWholeFile("MISSING.DAT"), std::nullopt);
  EXPECT_FALSE(WriteNewFile("no-such-dir/NEW.DAT", "x"));
  std::filesystem::create_directory(dir.path() + "/SUBDIR");
  EXPECT_EQ(ReadWholeFile("subdir"), std::nullopt);
}

TEST(Files, ReadStopsAtItsLimit) {
  TempDir dir;
  dir.Write("REC.DAT", "abcdefgh");
  struct Case { std::size_t limit; std::string out; };
  const std::vector<Case> cases = {{0, ""}, {3, "abc"}, {8, "abcdefgh"}, {100, "abcdefgh"}};
  for (const auto& c : cases) EXPECT_EQ(ReadWholeFile("REC.DAT", c.limit), c.out) << c.limit;
  // A file without an end is read only as far as asked.
  EXPECT_EQ(ReadWholeFile("/dev/zero", 5000), std::string(5000, '\0'));
}

TEST(Files, SplitDosLines) {
  struct Case { std::string in; std::vector<std::string> out; };
  const std::vector<Case> cases = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\n\r\nc", {"a", "", "c"}},
      {"a\rb\n", {"a\rb"}},          // a lone CR is not a line end
      {"a\r", {"a\r"}},              // nor a CR at the very end
      {"\n", {""}},
      {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitDosLines(c.in), c.out) << "'" << c.in << "'";
}

TEST(Files, CurrentDirectoryEndsWithSlash) {
  TempDir dir;
  EXPECT_EQ(CurrentDirectory(), dir.path() + "/");
}

}  // namespace
}  // namespace parlance
