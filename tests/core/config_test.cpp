// PARLANCE.CFG: the byte layout, the defaults, short, long and damaged files,
// names that are not ordinary files, and saves that fail.
#include "core/config.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::TempDir;

std::string Bytes(const ConfigRecord& cfg) {
  const ConfigBytes b = SerializeConfig(cfg);
  return std::string(b.begin(), b.end());
}

ConfigRecord Parse(const std::string& bytes) {
  return ParseConfig(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Every field with a value of its own, so a field at a wrong offset shows.
ConfigRecord Distinct() {
  ConfigRecord c;
  c.ChatUserFg = 1; c.ChatSysopFg = 2; c.DefaultFg = 3; c.DefaultBg = 4; c.ReasonFg = 5;
  c.PagingFg = 6; c.NotAvailFg = 7; c.AbortedFg = 8; c.EditFg = 9; c.EditBg = 10;
  c.BorderFg = 11; c.BorderBg = 12; c.PageCount = 13; c.MinSplitBaud = 0x1234;
  c.ScrollAtEnd = true; c.DirectWrites = false; c.UsersMayRedraw = true;
  c.PageStart = "01:02"; c.PageEnd = "03:04"; c.ReasonPrompt = "R";
  c.PagingString = "Pg"; c.UnavailableString = "Una"; c.AbortString = "Abrt";
  c.TextFilePath = "/t/"; c.SupportPath = "/sup/"; c.SysopName = "Sys Op";
  c.PageMusicFile = "TUNE.RA"; c.SystemLogFile = "L.LOG";
  return c;
}

TEST(ConfigLayout, FieldsStandAtTheirOffsets) {
  const std::string b = Bytes(Distinct());
  ASSERT_EQ(b.size(), kConfigSize);
  for (int i = 0; i <= 12; ++i) EXPECT_EQ(uint8_t(b[i]), i + 1) << "offset " << i;
  struct Text { std::size_t offset; std::string text; };
  const std::vector<Text> texts = {
      {18, "01:02"}, {24, "03:04"}, {30, "R"}, {71, "Pg"}, {142, "Una"}, {213, "Abrt"},
      {284, "/t/"}, {345, "/sup/"}, {406, "Sys Op"}, {442, "TUNE.RA"}, {455, "L.LOG"}};
  EXPECT_EQ(uint8_t(b[13]), 0x34);
  EXPECT_EQ(uint8_t(b[14]), 0x12);
  EXPECT_EQ(b.substr(15, 3), std::string("\x01\x00\x01", 3));
  for (const auto& t : texts) {
    EXPECT_EQ(uint8_t(b[t.offset]), t.text.size()) << "offset " << t.offset;
    EXPECT_EQ(b.substr(t.offset + 1, t.text.size()), t.text) << "offset " << t.offset;
  }
  const ConfigRecord back = Parse(b);
  EXPECT_EQ(Bytes(back), b);
  EXPECT_EQ(back.SystemLogFile, "L.LOG");
  EXPECT_EQ(back.MinSplitBaud, 0x1234);
}

TEST(ConfigLayout, LongTextsAreCutToTheirFields) {
  ConfigRecord c;
  c.PageStart = "12:34:56";
  c.SysopName = std::string(50, 'n');
  c.PageMusicFile = "VERYLONGNAME.TUNE";
  const std::string b = Bytes(c);
  EXPECT_EQ(uint8_t(b[18]), 5);
  EXPECT_EQ(b.substr(19, 5), "12:34");
  EXPECT_EQ(uint8_t(b[24]), 0);  // the next field is untouched
  EXPECT_EQ(uint8_t(b[406]), 35);
  EXPECT_EQ(uint8_t(b[442]), 12);
  EXPECT_EQ(uint8_t(b[455]), 0);
}

TEST(ConfigLayout, FreshDefaultRecordOnDisk) {
  TempDir dir;
  ConfigRecord c;
  SetConfigDefaults(c);
  SaveConfig(c);
  const std::string b = dir.Read("PARLANCE.CFG");
  ASSERT_EQ(b.size(), kConfigSize);
  const std::string expected_head("\x0c\x0a\x07\x00\x0c\x0b\x0c\x0e\x0f\x05\x00\x07\x01\x60\x09\x00\x01\x00", 18);
  EXPECT_EQ(b.substr(0, 18), expected_head);
  EXPECT_EQ(b.substr(18, 6), "\x05" "00:00");
  EXPECT_EQ(b.substr(24, 6), "\x05" "23:59");
  EXPECT_EQ(b.substr(30, 22), "\x15" "Reason For Chatting? ");
  EXPECT_EQ(uint8_t(b[284]), 0);
  EXPECT_EQ(uint8_t(b[345]), 0);
  EXPECT_EQ(b.substr(406, 16), "\x0f" "System Operator");
  EXPECT_EQ(b.substr(442, 8), "\x07" "PAGE.RA");
  EXPECT_EQ(b.substr(455, 13), "\x0c" "PARLANCE.LOG");
}

TEST(ConfigLayout, DefaultsLeaveScrollAndRedrawAlone) {
  ConfigRecord c;
  c.ScrollAtEnd = true;
  c.UsersMayRedraw = true;
  SetConfigDefaults(c);
  EXPECT_TRUE(c.ScrollAtEnd);
  EXPECT_TRUE(c.UsersMayRedraw);
}

TEST(ConfigLayout, MinSplitBaudIsUnsigned) {
  ConfigRecord c;
  c.MinSplitBaud = 38400;
  const std::string b = Bytes(c);
  EXPECT_EQ(uint8_t(b[13]), 0x00);
  EXPECT_EQ(uint8_t(b[14]), 0x96);
  EXPECT_EQ(Parse(b).MinSplitBaud, 38400);
}

TEST(ConfigLayout, ShortFileFillsOnlyLeadingFields) {
  ConfigRecord defaults;
  SetConfigDefaults(defaults);
  const ConfigRecord c = Parse(Bytes(defaults).substr(0, 18));
  EXPECT_EQ(c.ChatUserFg, 12);
  EXPECT_EQ(c.BorderBg, 7);
  EXPECT_EQ(c.PageCount, 1);
  EXPECT_EQ(c.MinSplitBaud, 2400);
  EXPECT_TRUE(c.DirectWrites);
  EXPECT_FALSE(c.ScrollAtEnd);
  for (const std::string* t : {&c.PageStart, &c.PageEnd, &c.ReasonPrompt, &c.PagingString,
                               &c.SysopName, &c.PageMusicFile, &c.SystemLogFile})
    EXPECT_EQ(*t, "");
  // A file that ends inside a text reads the missing characters as zero.
  const ConfigRecord cut = Parse(Bytes(defaults).substr(0, 21));
  EXPECT_EQ(cut.PageStart, std::string("00\0\0\0", 5));
  EXPECT_EQ(Parse("").ChatUserFg, 0);
}

TEST(ConfigLayout, DamagedLengthByteStaysInsideItsField) {
  ConfigRecord defaults;
  SetConfigDefaults(defaults);
  std::string b = Bytes(defaults);
  b[18] = char(200);   // PageStart claims 200 characters
  b[455] = char(255);  // the last field claims more than the file holds
  const ConfigRecord c = Parse(b);
  EXPECT_EQ(c.PageStart, "00:00");
  EXPECT_EQ(c.PageEnd, "23:59");
  EXPECT_EQ(c.SystemLogFile, "PARLANCE.LOG");
}

TEST(ConfigFile, LoadFindsTheFileInAnyCaseAndReadsAtMost468Bytes) {
  TempDir dir;
  ConfigRecord saved = Distinct();
  dir.Write("parlance.cfg", Bytes(saved) + "trailing junk");
  ConfigRecord c;
  ASSERT_EQ(LoadConfig(c), 0);
  EXPECT_EQ(Bytes(c), Bytes(saved));
  // Saving replaces the file that was loaded instead of adding a second one.
  c.PageCount = 99;
  SaveConfig(c);
  EXPECT_FALSE(dir.Exists("PARLANCE.CFG"));
  EXPECT_EQ(dir.Read("parlance.cfg").size(), kConfigSize);
  EXPECT_EQ(uint8_t(dir.Read("parlance.cfg")[12]), 99);
}

TEST(ConfigFile, LoadReadsOnlyTheRecordOfAHugeFile) {
  TempDir dir;
  dir.Write("PARLANCE.CFG", Bytes(Distinct()));
  std::filesystem::resize_file("PARLANCE.CFG", uintmax_t(64) << 30);
  ConfigRecord c;
  ASSERT_EQ(LoadConfig(c), 0);
  EXPECT_EQ(Bytes(c), Bytes(Distinct()));
}

// A FIFO would hold the door in open() for good; a device never ends.
TEST(ConfigFile, WhatIsNotAnOrdinaryFileCannotBeLoaded) {
  TempDir dir;
  for (auto kind : testing::kNotFiles) {
    SCOPED_TRACE(testing::Describe(kind));
    dir.MakeNotAFile("PARLANCE.CFG", kind);
    ConfigRecord c = Distinct();
    EXPECT_NE(LoadConfig(c), 0);
    EXPECT_EQ(Bytes(c), Bytes(Distinct()));
    std::filesystem::remove("PARLANCE.CFG");
  }
}

TEST(ConfigFile, MissingFileLeavesTheRecordAlone) {
  TempDir dir;
  ConfigRecord c = Distinct();
  EXPECT_NE(LoadConfig(c), 0);
  EXPECT_EQ(Bytes(c), Bytes(Distinct()));
}

// A disk that fills up on the first run must not leave a short file that
// every later run would load as zeros: there is no file, and the next run
// writes the defaults again. An edited record that cannot be saved leaves
// the old file as it was.
TEST(ConfigFile, AFailedSaveLeavesTheOldFileOrNone) {
  TempDir dir;
  ConfigRecord defaults;
  SetConfigDefaults(defaults);
  {
    testing::FileSizeLimit full(100);
    EXPECT_EQ(SaveConfig(defaults), EFBIG) << "the failure said";
  }
  EXPECT_TRUE(dir.Names().empty()) << "neither the file nor a temporary one";
  ConfigRecord next_run;
  EXPECT_NE(LoadConfig(next_run), 0);

  dir.Write("parlance.cfg", Bytes(Distinct()));
  {
    testing::FileSizeLimit full(100);
    SaveConfig(defaults);
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"parlance.cfg"});
  ConfigRecord loaded;
  ASSERT_EQ(LoadConfig(loaded), 0);
  EXPECT_EQ(Bytes(loaded), Bytes(Distinct()));
}

// Something the sysop put under the name is left alone.
TEST(ConfigFile, SaveLeavesWhatIsNotAnOrdinaryFileAlone) {
  TempDir dir;
  for (auto kind : testing::kNotFiles) {
    SCOPED_TRACE(testing::Describe(kind));
    dir.MakeNotAFile("PARLANCE.CFG", kind);
    ConfigRecord c;
    SetConfigDefaults(c);
    EXPECT_EQ(SaveConfig(c), kind == testing::NotAFile::Directory ? EISDIR : EINVAL);
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status("PARLANCE.CFG")));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"PARLANCE.CFG"});
    std::filesystem::remove("PARLANCE.CFG");
  }
}

}  // namespace
}  // namespace parlance
