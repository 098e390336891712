// PARLANCE.CFG: the byte layout, the defaults, short, long and damaged files,
// names that are not ordinary files, and saves that fail.
#include "core/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::TempDir;

std::string Bytes(const ConfigRecord& cfg) {
  const ConfigBytes b = SerializeConfig(cfg);
  return std::string(b.begin(), b.end());
}

void Put(const std::string& name, const std::string& content, mode_t mode) {
  std::ofstream(name, std::ios::binary) << content;
  ::chmod(name.c_str(), mode);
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

// Read as far as it goes: a field the bytes hold whole is the file's, the
// rest (a number cut in two, a text short of its length) the defaults'.
TEST(ConfigLayout, ShortFileWithDefaultsForTheRest) {
  ConfigRecord defaults;
  SetConfigDefaults(defaults);
  const std::string file = Bytes(Distinct());
  auto from = [&](std::size_t bytes) {
    return ParseConfig(reinterpret_cast<const uint8_t*>(file.data()), bytes, defaults);
  };
  EXPECT_EQ(Bytes(from(0)), Bytes(defaults));
  EXPECT_EQ(Bytes(from(kConfigSize)), file);
  const ConfigRecord baud_cut = from(14);
  EXPECT_EQ(baud_cut.PageCount, 13);
  EXPECT_EQ(baud_cut.MinSplitBaud, 2400);
  EXPECT_TRUE(baud_cut.DirectWrites);
  const ConfigRecord text_cut = from(18 + 6 + 3);  // PageEnd's length byte and two characters
  EXPECT_FALSE(text_cut.DirectWrites);
  EXPECT_EQ(text_cut.PageStart, "01:02");
  EXPECT_EQ(text_cut.PageEnd, "23:59");
  EXPECT_EQ(text_cut.SystemLogFile, "PARLANCE.LOG");
  const ConfigRecord last_cut = from(kConfigSize - 1);  // the last text ends before its field does
  EXPECT_EQ(last_cut.SystemLogFile, "L.LOG");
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
  ASSERT_EQ(LoadConfig(c).result, ConfigLoad::Result::kLoaded);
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
  ASSERT_EQ(LoadConfig(c).result, ConfigLoad::Result::kLoaded);
  EXPECT_EQ(Bytes(c), Bytes(Distinct()));
}

// A FIFO would hold the door in open() for good; a device never ends.
TEST(ConfigFile, WhatIsNotAnOrdinaryFileCannotBeLoaded) {
  TempDir dir;
  for (auto kind : testing::kNotFiles) {
    SCOPED_TRACE(testing::Describe(kind));
    dir.MakeNotAFile("PARLANCE.CFG", kind);
    ConfigRecord c = Distinct();
    const ConfigLoad load = LoadConfig(c);
    EXPECT_EQ(load.result, ConfigLoad::Result::kUnreadable);
    EXPECT_EQ(load.reason, kind == testing::NotAFile::Directory ? "Is a directory" : "not an ordinary file");
    EXPECT_EQ(Bytes(c), Bytes(Distinct()));
    std::filesystem::remove("PARLANCE.CFG");
  }
}

TEST(ConfigFile, MissingFileLeavesTheRecordAlone) {
  TempDir dir;
  ConfigRecord c = Distinct();
  EXPECT_EQ(LoadConfig(c).result, ConfigLoad::Result::kMissing);
  EXPECT_EQ(Bytes(c), Bytes(Distinct()));
}

// What stands under the name decides: only a missing file may be given the
// defaults; one the door may not read or that fails to read is left as it
// is, with the reason; a short one is read as far as it goes.
TEST(ConfigFile, EachKindOfFileLoadsAsItShould) {
  using Result = ConfigLoad::Result;
  struct Case {
    const char* name;
    std::function<void()> make;
    Result result;
    std::string reason;
    std::size_t bytes;
    bool as_user = false;  // loaded without root's rights
  };
  const std::string record = Bytes(Distinct());
  const std::vector<Case> cases = {
      {"missing", [] {}, Result::kMissing, "", 0},
      {"unreadable", [&] { ::chmod(".", 0755); Put("PARLANCE.CFG", record, 0); },
       Result::kUnreadable, "Permission denied", 0, true},
      {"in a folder the door may not search", [&] { Put("PARLANCE.CFG", record, 0644); ::chmod(".", 0); },
       Result::kUnreadable, "Permission denied", 0, true},
      {"a directory", [] { std::filesystem::create_directory("PARLANCE.CFG"); }, Result::kUnreadable,
       "Is a directory", 0},
      {"reads fail", [] { std::filesystem::create_symlink("/proc/self/mem", "PARLANCE.CFG"); },
       Result::kUnreadable, "Input/output error", 0},
      {"empty", [] { Put("PARLANCE.CFG", "", 0644); }, Result::kShort, "", 0},
      {"18 bytes", [&] { Put("PARLANCE.CFG", record.substr(0, 18), 0644); }, Result::kShort,
       "", 18},
      {"468 bytes", [&] { Put("PARLANCE.CFG", record, 0644); }, Result::kLoaded, "", 0},
  };
  ConfigRecord defaults;
  SetConfigDefaults(defaults);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make();
    ConfigRecord cfg;
    cfg.SysopName = "as it was";
    ConfigLoad load;
    if (c.as_user) {
      testing::WithoutPrivileges user;
      load = LoadConfig(cfg);
    } else {
      load = LoadConfig(cfg);
    }
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(load.result, c.result);
    EXPECT_EQ(load.reason, c.reason);
    EXPECT_EQ(load.bytes, c.bytes);
    EXPECT_EQ(load.path, "PARLANCE.CFG");
    switch (c.result) {
      case Result::kMissing:
      case Result::kUnreadable: EXPECT_EQ(cfg.SysopName, "as it was"); break;
      case Result::kLoaded: EXPECT_EQ(Bytes(cfg), record); break;
      case Result::kShort:
        EXPECT_EQ(cfg.SysopName, "System Operator");
        EXPECT_EQ(cfg.PageStart, "00:00");
        EXPECT_EQ(cfg.ChatUserFg, c.bytes > 0 ? 1 : defaults.ChatUserFg);
        EXPECT_EQ(cfg.DefaultBg == cfg.DefaultFg, false) << "never one colour on itself";
        break;
    }
  }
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
  EXPECT_EQ(LoadConfig(next_run).result, ConfigLoad::Result::kMissing);

  dir.Write("parlance.cfg", Bytes(Distinct()));
  {
    testing::FileSizeLimit full(100);
    SaveConfig(defaults);
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"parlance.cfg"});
  ConfigRecord loaded;
  ASSERT_EQ(LoadConfig(loaded).result, ConfigLoad::Result::kLoaded);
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
