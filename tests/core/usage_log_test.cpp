// The system usage log: its file, header and entry format under a fixed clock.
#include "core/usage_log.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::TempDir;
using testing::TestDoor;

const std::string kStars = std::string(71, '*') + "\r\n";

class UsageLog : public ::testing::Test {
 protected:
  UsageLog() {
    door.ctx.cfg.SystemLogFile = "PARLANCE.LOG";
    door.clock.Set({1992, 3, 14, 21, 7, 0});
  }
  TempDir dir;
  TestDoor door;
};

TEST_F(UsageLog, NewFileGetsTheHeaderThenEntriesAreAppended) {
  WriteUsageLog(door.ctx, "John Smith Has Entered Parlance");
  door.clock.now_ms += 3 * 60 * 1000;
  WriteUsageLog(door.ctx, "John Smith Has Exited Parlance");
  EXPECT_EQ(dir.Read("PARLANCE.LOG"),
            "Parlance System Usage Log Created On 14-Mar-92 At 21:07\r\n" + kStars +
                "14-Mar-92 21:07  John Smith Has Entered Parlance\r\n"
                "14-Mar-92 21:10  John Smith Has Exited Parlance\r\n");
}

TEST_F(UsageLog, ExistingFileIsAppendedToWithoutAHeader) {
  dir.Write("PARLANCE.LOG", "old line\r\n");
  WriteUsageLog(door.ctx, "SysOp Aborted Page");
  EXPECT_EQ(dir.Read("PARLANCE.LOG"), "old line\r\n14-Mar-92 21:07  SysOp Aborted Page\r\n");
}

TEST_F(UsageLog, StampsAndPlaces) {
  struct Case {
    const char* name;
    LocalTime when;
    std::string support_path;
    std::string file;  // where the entry must land
    std::string line;
  };
  std::filesystem::create_directory("bbs");
  const std::vector<Case> cases = {
      {"year 2005", {2005, 1, 3, 9, 5, 59}, "", "PARLANCE.LOG", "03-Jan-05 09:05  x\r\n"},
      {"midnight, end of year", {1999, 12, 31, 0, 0, 0}, "", "PARLANCE.LOG",
       "31-Dec-99 00:00  x\r\n"},
      {"support path prefix", {2024, 7, 9, 23, 59, 0}, "bbs/", "bbs/PARLANCE.LOG",
       "09-Jul-24 23:59  x\r\n"},
      {"absolute support path", {2024, 7, 9, 1, 2, 0}, dir.path() + "/bbs/", "bbs/PARLANCE.LOG",
       "09-Jul-24 01:02  x\r\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(c.file);
    door.clock.Set(c.when);
    door.ctx.cfg.SupportPath = c.support_path;
    WriteUsageLog(door.ctx, "x");
    const std::string content = dir.Read(c.file);
    ASSERT_GE(content.size(), c.line.size()) << c.name;
    EXPECT_EQ(content.substr(content.size() - c.line.size()), c.line) << c.name;
    EXPECT_EQ(content.substr(37, 9), c.line.substr(0, 9)) << c.name << ": header date";
  }
}

TEST_F(UsageLog, NoFileNameMeansNoLog) {
  std::filesystem::create_directory("bbs");
  door.ctx.cfg.SystemLogFile.clear();
  door.ctx.cfg.SupportPath = "bbs/";
  WriteUsageLog(door.ctx, "x");
  EXPECT_TRUE(std::filesystem::is_empty("bbs"));
  EXPECT_FALSE(dir.Exists("PARLANCE.LOG"));
}

TEST_F(UsageLog, UnwritableLogLosesTheEntryAndNothingElse) {
  door.ctx.cfg.SupportPath = "missing/";
  WriteUsageLog(door.ctx, "x");  // no directory: lost
  EXPECT_FALSE(dir.Exists("missing"));

  door.ctx.cfg.SupportPath.clear();
  std::filesystem::create_directory("PARLANCE.LOG");  // a directory in the way
  WriteUsageLog(door.ctx, "x");
  EXPECT_TRUE(std::filesystem::is_directory("PARLANCE.LOG"));

  // A FIFO nobody reads would hold a blocking open for ever; one somebody
  // reads would take the entry away from the log. Both are passed over.
  door.ctx.cfg.SystemLogFile = "FIFO.LOG";
  ASSERT_EQ(::mkfifo("FIFO.LOG", 0600), 0);
  WriteUsageLog(door.ctx, "x");
  const int reader = ::open("FIFO.LOG", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  WriteUsageLog(door.ctx, "x");
  char byte;
  EXPECT_EQ(::read(reader, &byte, 1), 0);
  ::close(reader);
}

// A log that cannot be written is said once a run, with its path and the
// reason, on the local screen and where the operator reads it; the run and
// its other entries go on.
TEST_F(UsageLog, ALogThatCannotBeWrittenIsSaidOnce) {
  struct Case {
    const char* name;
    std::string support_path;
    bool as_user;
    uint64_t size_limit;  // 0: none
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a SupportPath that does not exist", "missing/", false, 0, "No such file or directory"},
      {"an unwritable folder", "bbs/", true, 0, "Permission denied"},
      {"a full disk", "free/", false, 20, "File too large"},
      {"a directory in the way", "dir/", false, 0, "Is a directory"},
  };
  std::filesystem::create_directories("dir/PARLANCE.LOG");
  std::filesystem::create_directory("free");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("bbs");
    std::filesystem::create_directory("bbs");
    ::chmod("bbs", 0555);
    ::chmod(".", 0755);
    TestDoor run;
    run.ctx.cfg.SystemLogFile = "PARLANCE.LOG";
    run.ctx.cfg.SupportPath = c.support_path;
    run.ctx.vars.StartDir = dir.path() + "/";
    {
      std::optional<testing::WithoutPrivileges> user;
      std::optional<testing::FileSizeLimit> full;
      if (c.as_user) user.emplace();
      if (c.size_limit) full.emplace(c.size_limit);
      WriteUsageLog(run.ctx, "John Smith Has Entered Parlance");
      WriteUsageLog(run.ctx, "John Smith Has Exited Parlance");
    }
    const std::string told = "\xFE Cannot Write The Usage Log " + dir.path() + "/" + c.support_path +
                             "PARLANCE.LOG: " + c.reason + ", Its Entries Are Lost";
    EXPECT_EQ(run.display.lines, std::vector<std::string>{told});
    EXPECT_EQ(run.display.errors, std::vector<std::string>{told});
    EXPECT_NE(run.Row(1).find("Cannot Write The Usage Log"), std::string::npos) << "on the local screen";
  }
  // A log that can be written says nothing.
  WriteUsageLog(door.ctx, "x");
  EXPECT_TRUE(door.display.lines.empty());
  EXPECT_TRUE(door.display.errors.empty());
}

// A first entry that finds the disk full leaves no log behind: an empty one
// would go without its header for good, as later entries only append.
TEST_F(UsageLog, ANewLogThatCannotBeWrittenIsNotMade) {
  {
    testing::FileSizeLimit full(20);
    WriteUsageLog(door.ctx, "John Smith Has Entered Parlance");
  }
  EXPECT_TRUE(dir.Names().empty());
  WriteUsageLog(door.ctx, "John Smith Has Exited Parlance");
  EXPECT_EQ(dir.Read("PARLANCE.LOG"), "Parlance System Usage Log Created On 14-Mar-92 At 21:07\r\n" + kStars +
                                          "14-Mar-92 21:07  John Smith Has Exited Parlance\r\n");
}

// A log that exists but cannot be written to is kept as it is, never
// replaced by a new one. A full disk stops root as it stops anyone; a
// read-only file stops all but root.
TEST_F(UsageLog, ExistingLogIsNeverReplaced) {
  const std::string history = "history\r\n";
  {
    dir.Write("PARLANCE.LOG", history);
    testing::FileSizeLimit full(history.size());
    WriteUsageLog(door.ctx, "x");
  }
  EXPECT_EQ(dir.Read("PARLANCE.LOG"), history) << "at a full disk";

  if (geteuid() != 0) {
    ::chmod("PARLANCE.LOG", 0444);
    WriteUsageLog(door.ctx, "x");
    EXPECT_EQ(dir.Read("PARLANCE.LOG"), history) << "read-only";
  }
}

}  // namespace
}  // namespace parlance
