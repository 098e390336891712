// Files the door reads that are not ordinary files: a FIFO nobody writes to,
// a directory and /dev/zero standing as PARLANCE.CFG, as each drop file and
// as the page tune. The door must neither hang nor read without end: each
// run is held to the harness's deadline. A PARLANCE.CFG cut short, and
// DORINFO1.DEF by DOS text rules; a usage log that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "core/config.h"
#include "tests/e2e/expect.h"
#include "tests/e2e/harness.h"
#include "tests/platform/sox_peak.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

enum class Kind { Fifo, Directory, DevZero };
constexpr Kind kKinds[] = {Kind::Fifo, Kind::Directory, Kind::DevZero};

const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::Fifo: return "Fifo";
    case Kind::Directory: return "Directory";
    case Kind::DevZero: return "LinkToDevZero";
  }
  return "Unknown";
}

void PrintTo(Kind kind, std::ostream* os) { *os << NameOf(kind); }

void Make(const TempDir& dir, const std::string& name, Kind kind) {
  const std::string path = dir.PathOf(name);
  switch (kind) {
    case Kind::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; break;
    case Kind::Directory: fs::create_directory(path); break;
    case Kind::DevZero: fs::create_symlink("/dev/zero", path); break;
  }
}

fs::file_type TypeOf(const TempDir& dir, const std::string& name) {
  return fs::symlink_status(dir.PathOf(name)).type();
}

fs::file_type TypeOf(Kind kind) {
  switch (kind) {
    case Kind::Fifo: return fs::file_type::fifo;
    case Kind::Directory: return fs::file_type::directory;
    case Kind::DevZero: return fs::file_type::symlink;
  }
  return fs::file_type::none;
}

const std::string kWritingDefaults = "■ Writing Default Parlance Configuration";

class NotAFile : public ::testing::TestWithParam<Kind> {};

// Something under the name that is not the sysop's file ends the run with
// its path and the reason, said once, and stays as it was: it is never
// taken for a missing file and given the defaults.
TEST_P(NotAFile, ConfigurationEndsTheRunAndIsLeftAlone) {
  const Kind kind = GetParam();
  Pump pump;
  TempDir dir;
  Make(dir, "PARLANCE.CFG", kind);
  Door door(pump, dir, {"/L", "/NJohn", "Smith!"});
  ASSERT_EQ(door.WaitForExit(), 1) << door.Dump();
  const std::string told = "■ Cannot Read " + dir.PathOf("PARLANCE.CFG") + ": " +
                           (kind == Kind::Directory ? "Is a directory" : "not an ordinary file") +
                           ", Parlance Aborted!\r\n";
  const std::string& out = door.output();
  const auto at = out.find(told);
  EXPECT_NE(at, std::string::npos) << door.Dump();
  EXPECT_EQ(out.find(told, at + 1), std::string::npos) << "said once: standard output and error are one terminal";
  EXPECT_EQ(out.find(kWritingDefaults), std::string::npos);
  EXPECT_EQ(TypeOf(dir, "PARLANCE.CFG"), TypeOf(kind));
  EXPECT_FALSE(dir.Exists("PARLANCE.LOG"));
}

// An empty or cut-short configuration: what it holds is used, the rest comes
// from the defaults, and the operator is told which file. Read literally
// it would greet the caller black on black and refuse every page.
TEST(ShortConfiguration, GreetsInColourAndPagesOnTheDefaults) {
  for (const std::size_t bytes : {std::size_t(0), std::size_t(18)}) {
    SCOPED_TRACE(bytes);
    Pump pump;
    TempDir dir;
    parlance::ConfigRecord cfg;
    parlance::SetConfigDefaults(cfg);
    cfg.DefaultFg = 14;  // yellow on blue, where the file still holds it
    cfg.DefaultBg = 1;
    const parlance::ConfigBytes record = parlance::SerializeConfig(cfg);
    const std::string content(record.begin(), record.begin() + long(bytes));
    dir.Write("PARLANCE.CFG", content);
    CallerLine caller(pump);
    Door door(pump, dir, {"/P1", "/A1", "/NJohn", "Smith!"}, {{"PARLANCE_COM1", caller.path()}});
    ASSERT_TRUE(PassOnDefaultHours(pump, caller.screen(), [&](std::string_view k) { caller.Type(k); }))
        << door.Dump() << "caller received: " << caller.received();
    EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
    const std::string told = "■ " + dir.PathOf("PARLANCE.CFG") + " Holds " + std::to_string(bytes) +
                             " Of 468 Bytes, The Rest Taken From The Defaults\r\n";
    const auto at = door.output().find(told);
    EXPECT_NE(at, std::string::npos) << door.Dump();
    EXPECT_EQ(door.output().find(told, at + 1), std::string::npos) << "said once";
    const VtScreen& s = caller.screen();
    const int banner = s.FindRow("Parlance 6.1a - Sysop Chat Door");
    ASSERT_GE(banner, 0) << caller.received();
    EXPECT_EQ(PcForeground(s.CellAt(banner, 0)), bytes ? 14 : 7);
    EXPECT_EQ(PcBackground(s.CellAt(banner, 0)), bytes ? 1 : 0);
    EXPECT_EQ(caller.received().find("Paging Hours Are From  To"), std::string::npos);
    EXPECT_EQ(dir.Read("PARLANCE.CFG"), content) << "the file as it was";
  }
}

// A usage log that cannot be written (its SupportPath is not there) is said
// on the operator's screen once, and the run goes on to its end.
TEST(UsageLogFailure, IsSaidOnceAndTheRunGoesOn) {
  Pump pump;
  TempDir dir;
  WriteConfigWithinHours(dir, [](parlance::ConfigRecord& cfg) { cfg.SupportPath = "missing/"; });
  Door door(pump, dir, {"/L", "/NJohn", "Smith!"});
  // One line, wrapped on the 80 columns.
  const std::string told = "■ Cannot Write The Usage Log " + dir.PathOf("missing/PARLANCE.LOG") +
                           ": No such file or directory, Its Entries Are Lost";
  std::vector<std::string> shown;  // the line as the screen shows it at the prompt
  ASSERT_TRUE(PassReasonPrompt(pump, door.screen(), [&](std::string_view k) { door.Type(k); }, [&] {
    const VtScreen& s = door.screen();
    for (int r = 0; r + 1 < 25; ++r)
      if (s.Row(r).rfind("■ Cannot Write The Usage Log ", 0) == 0) shown.push_back(s.Row(r) + s.Row(r + 1));
  })) << door.Dump();
  EXPECT_EQ(shown, std::vector<std::string>{told}) << door.Dump();
  EXPECT_EQ(door.WaitForExit(), 0) << door.Dump();
  int at_end = 0;
  for (int r = 0; r < 25; ++r) at_end += door.screen().Row(r).rfind("■ Cannot Write The Usage Log ", 0) == 0;
  EXPECT_EQ(at_end, 1) << "not again for the last entry" << door.Dump();
  EXPECT_FALSE(dir.Exists("missing"));
}

TEST_P(NotAFile, DropFileIsOneThatCannotBeOpened) {
  const Kind kind = GetParam();
  struct Reader {
    std::string file, option, message;
  };
  const Reader readers[] = {
      {"PCBOARD.SYS", "/1", "■ PCBOARD.SYS File Not Found, Parlance Aborted!"},
      {"DORINFO1.DEF", "/2", "■ DORINFO.DEF File Not Found, Parlance Aborted!"},
  };
  for (const auto& r : readers) {
    SCOPED_TRACE(r.file);
    Pump pump;
    TempDir dir;
    Make(dir, r.file, kind);
    Door door(pump, dir, {"/D" + dir.PathOf(r.file), r.option});
    EXPECT_TRUE(door.WaitForText(r.message)) << door.Dump();
    EXPECT_EQ(door.WaitForExit(), 1) << door.Dump();
    EXPECT_EQ(TypeOf(dir, r.file), TypeOf(kind));
  }
}

// The device itself named on /D, as a misconfigured BBS passed it: the
// reader once grew to gigabytes reading it.
TEST(DropFile, ADeviceNamedOnDIsOneThatCannotBeOpened) {
  const std::pair<std::string, std::string> readers[] = {
      {"/1", "■ PCBOARD.SYS File Not Found, Parlance Aborted!"},
      {"/2", "■ DORINFO.DEF File Not Found, Parlance Aborted!"}};
  for (const auto& [option, message] : readers) {
    SCOPED_TRACE(option);
    Pump pump;
    TempDir dir;
    Door door(pump, dir, {"/D/dev/zero", option});
    EXPECT_TRUE(door.WaitForText(message)) << door.Dump();
    EXPECT_EQ(door.WaitForExit(), 1) << door.Dump();
  }
}

// DORINFO1.DEF read by DOS text rules: a lone CR ends a line, a Ctrl-Z ends
// the file.
TEST(DropFile, DorinfoDefWithCrLineEndsAndCtrlZ) {
  std::string content = DorinfoDef("COM1", "38400 BAUD,N,8,1", "MARY", "JONES", "3");
  for (std::size_t at = content.find("\r\n"); at != std::string::npos; at = content.find("\r\n", at))
    content.erase(at + 1, 1);
  content.insert(content.find("JONES") + 5, "\x1a" "JUNK");
  Pump pump;
  TempDir dir;
  WriteConfigWithinHours(dir);
  dir.Write("DORINFO1.DEF", content);
  Door door(pump, dir, {"/2", "/L"});
  ASSERT_TRUE(PassReasonPrompt(pump, door.screen(), [&](std::string_view k) { door.Type(k); })) << door.Dump();
  ASSERT_EQ(door.WaitForExit(), 0) << door.Dump();
  EXPECT_TRUE(FreshLogHolds(dir, {"Mary Jones Has Entered Parlance", "Mary Jones Has Exited Parlance"}));
}

// One page cycle with the tune rendered to WAV: the fallback beep's three
// tones, 1.1 seconds, where a FIFO hung in open(), /dev/zero played for ever
// and a directory paged in silence.
TEST_P(NotAFile, TuneGivesTheFallbackBeep) {
  const Kind kind = GetParam();
  TempDir dir;
  Make(dir, "PAGE.RA", kind);
  const std::string wav = dir.PathOf("page.wav");
  ASSERT_TRUE(UnansweredLocalPage(dir, wav));
  EXPECT_EQ(TypeOf(dir, "PAGE.RA"), TypeOf(kind));
  const auto size = dir.Read("page.wav").value_or("").size();
  ASSERT_GT(size, 44u);
  EXPECT_NEAR(double(size - 44) / 2 / 22050, 1.1, 0.05);
  if (parlance::testing::HaveSox()) {
    EXPECT_NEAR(parlance::testing::SoxPeakHz(wav, 0.05, 0.3), 1000, 15);
    EXPECT_NEAR(parlance::testing::SoxPeakHz(wav, 0.75, 0.3), 800, 15);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFile, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(NameOf(info.param)); });

}  // namespace
}  // namespace e2e
