// parlance /C inside a real tmux, on TERM=tmux-256color and TERM=screen: the
// field editor's cursor as tmux shows it after a Yes/No item hid it, and
// the pane's own lines back after Esc with nothing of the form in its
// history.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

constexpr const char kTmux[] = "/usr/bin/tmux";

// A tmux server of the test's own, its socket and configuration in `dir`.
class TmuxServer {
 public:
  explicit TmuxServer(const TempDir& dir) : dir_(dir) {
    dir_.Write("tmux.conf", "set -g status off\n");
  }
  ~TmuxServer() { Run({"kill-server"}); }

  Detached Run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-S", dir_.PathOf("tmux.sock"), "-f", dir_.PathOf("tmux.conf")});
    return RunDetached(dir_, args, kTmux, {{"TMUX", std::nullopt}});
  }
  std::string Pane(const std::string& format) const {
    const Detached r = Run({"display-message", "-p", "-t", "door", format});
    return r.out.empty() ? r.out : r.out.substr(0, r.out.size() - 1);
  }
  // The pane's text, with its history when asked.
  std::string Capture(bool history = false) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "door"};
    if (history) args.insert(args.end(), {"-S", "-"});
    return Run(args).out;
  }
  // Looks again every 20 ms until it holds or the deadline passes.
  bool Until(const std::function<bool()>& done) const {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      poll(nullptr, 0, 20);
    }
    return true;
  }

 private:
  const TempDir& dir_;
};

TEST(TmuxE2e, FieldCursorShowsAndEscGivesThePaneBack) {
  for (const char* term : {"tmux-256color", "screen"}) {
    SCOPED_TRACE(term);
    TempDir dir;
    WritePagingConfig(dir, "00:00", "23:59");
    TmuxServer tmux(dir);
    // The shell stays after the door, so the pane shows what it left.
    const std::string command = std::string("echo 'before the form'; env TERM=") + term +
                                " PARLANCE_SOUND=none PARLANCE_CONSOLE=none " + PARLANCE_BINARY +
                                " /C; echo \"ended with $?\"; exec sleep 60";
    const Detached started = tmux.Run({"new-session", "-d", "-s", "door", "-x", "80", "-y", "25", "-c",
                                       dir.path(), command});
    ASSERT_EQ(started.code, 0) << started.err;
    ASSERT_TRUE(tmux.Until([&] { return tmux.Capture().find("[Esc] To Exit And Save") != std::string::npos; }))
        << tmux.Capture();

    // Down to "Let Users Redraw Screen" (a toggle: the cursor hidden), then
    // Up to "Number Of Times To Page", a text field in insert mode.
    std::vector<std::string> keys = {"send-keys", "-t", "door"};
    for (int i = 0; i < 13; ++i) keys.push_back("Down");
    tmux.Run(keys);
    ASSERT_TRUE(tmux.Until([&] { return tmux.Pane("#{cursor_flag} #{cursor_y}") == "0 21"; }))
        << tmux.Pane("#{cursor_flag} #{cursor_x} #{cursor_y}");
    tmux.Run({"send-keys", "-t", "door", "Up"});
    EXPECT_TRUE(tmux.Until([&] { return tmux.Pane("#{cursor_flag} #{cursor_x} #{cursor_y}") == "1 29 20"; }))
        << "the cursor on the field: " << tmux.Pane("#{cursor_flag} #{cursor_x} #{cursor_y}");

    tmux.Run({"send-keys", "-t", "door", "Escape"});
    ASSERT_TRUE(tmux.Until([&] { return tmux.Capture().find("ended with") != std::string::npos; }))
        << tmux.Capture();
    const std::string shown = tmux.Capture();
    EXPECT_EQ(shown.rfind("before the form\nended with 0\n", 0), 0u) << shown;
    EXPECT_EQ(tmux.Capture(true).find("Configuration Utility"), std::string::npos) << tmux.Capture(true);
    EXPECT_EQ(tmux.Pane("#{cursor_flag}"), "1") << "the cursor back";
  }
}

}  // namespace
}  // namespace e2e
