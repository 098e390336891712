// Where parlance-console looks for doors: the XDG folder and the fallback a
// door started without XDG_RUNTIME_DIR uses, each read only when it passes
// the checks a door makes before it puts its socket there.
#include "console_protocol/console_path.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/console_hub_fixture.h"

namespace parlance {
namespace {

TEST(ConsolePath, ClientsLookInTheXdgFolderAndTheFallback) {
  using Dirs = std::vector<std::string>;
  EXPECT_EQ(ConsoleDirectories("/run/user/1000", 1000), (Dirs{"/run/user/1000/parlance", "/tmp/parlance-1000"}));
  EXPECT_EQ(ConsoleDirectories(nullptr, 1000), (Dirs{"/tmp/parlance-1000"}));
  EXPECT_EQ(ConsoleDirectories("", 42), (Dirs{"/tmp/parlance-42"}));
  // PARLANCE_TMPDIR moves the fallback, for door and client alike.
  EXPECT_EQ(ConsoleDirectories("/run/user/7", 7, "/var/tmp"), (Dirs{"/run/user/7/parlance", "/var/tmp/parlance-7"}));
  EXPECT_EQ(ConsoleDirectory(nullptr, 7, "/var/tmp"), "/var/tmp/parlance-7");
  EXPECT_EQ(ConsoleDirectory(nullptr, 7, ""), "/tmp/parlance-7");
}

TEST(ConsolePath, AFolderOfOursIsReadOnlyWhenItPassesTheDoorsChecks) {
  Scratch s;
  const std::string xdg = s.path;
  const std::string dir = xdg + "/parlance";
  const std::string other = s.path + "/elsewhere";
  const struct {
    const char* name;
    std::string folder;
    std::function<void()> make;
    const char* says;  // nullptr: may be read
  } cases[] = {
      {"missing", dir, [] {}, nullptr},
      {"mode 0700, ours", dir, [&] { mkdir(dir.c_str(), 0700); }, nullptr},
      {"open to others", dir, [&] { mkdir(dir.c_str(), 0700); chmod(dir.c_str(), 0777); }, "open to other users"},
      {"a symbolic link", dir, [&] { symlink(s.path.c_str(), dir.c_str()); }, "is a symbolic link"},
      {"another owner", dir, [&] { mkdir(dir.c_str(), 0700); (void)!chown(dir.c_str(), 65534, 65534); }, "another user"},
      // Reading it fails and says so: a file holds no socket to be fooled by.
      {"a file", dir, [&] { close(creat(dir.c_str(), 0600)); }, nullptr},
      // A folder PARLANCE_CONSOLE points at is the operator's own choice.
      {"not a console folder", other, [&] { mkdir(other.c_str(), 0777); chmod(other.c_str(), 0777); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const auto why = ConsoleFolderProblem(c.folder, xdg.c_str(), getuid());
    if (c.says == nullptr) {
      EXPECT_EQ(why, std::nullopt);
    } else {
      ASSERT_TRUE(why.has_value());
      EXPECT_NE(why->find(c.says), std::string::npos) << *why;
    }
    unlink(c.folder.c_str());
    rmdir(c.folder.c_str());
  }
}

}  // namespace
}  // namespace parlance
