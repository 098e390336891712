// A pseudo-terminal for the operator's terminal to draw on, read on a thread,
// and a checker that splits what was drawn into escape sequences and text.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "terminal/terminal.h"
#include "windows/console.h"

namespace parlance::pty_test {

// A pseudo-terminal whose master side is read all the time on a thread, so
// a large picture never blocks the renderer.
class Pty {
 public:
  explicit Pty(unsigned short rows = 25, unsigned short cols = 80) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    path_ = ptsname(master_);
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize ws{rows, cols, 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
    reader_ = std::thread([this] { Read(); });
  }
  ~Pty() {
    stop_ = true;
    if (slave_ >= 0) close(slave_);
    reader_.join();
    close(master_);
  }
  int slave() const { return slave_; }
  const std::string& path() const { return path_; }
  void Type(std::string_view keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

  // Everything the terminal side wrote since the last call: a marker sent
  // after it shows when all of it has come through.
  std::string Take() {
    const std::string marker = "<sync " + std::to_string(++syncs_) + ">";
    EXPECT_EQ(write(slave_, marker.data(), marker.size()), ssize_t(marker.size()));
    std::unique_lock lock(mu_);
    const bool seen = cv_.wait_for(lock, std::chrono::seconds(5), [&] { return got_.find(marker) != std::string::npos; });
    EXPECT_TRUE(seen) << "no marker";
    const size_t at = got_.find(marker);
    std::string out = got_.substr(0, at == std::string::npos ? got_.size() : at);
    got_.erase(0, at == std::string::npos ? got_.size() : at + marker.size());
    return out;
  }

 private:
  void Read() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard lock(mu_);
      got_.append(buf, size_t(n));
      cv_.notify_all();
    }
  }

  int master_ = -1, slave_ = -1;
  std::string path_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::string got_;
  int syncs_ = 0;
};

inline TerminalSetup OnPty(const Pty& pty, bool no_color = false) {
  TerminalSetup s;
  s.in_fd = s.out_fd = pty.slave();
  s.tty_path = "/nonexistent/tty";
  s.term = "xterm-256color";
  s.no_color = no_color;
  return s;
}

// Presents until the terminal has taken the whole picture: a pty takes a
// large one in parts, as its reader makes room.
inline void PresentWhole(Terminal& term, Console& console) {
  term.Present(console);
  for (int fd; (fd = term.PendingOutputFd()) >= 0;) {
    pollfd p{fd, POLLOUT, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1) << "the terminal took nothing";
    term.Present(console);
  }
}

// Splits terminal output into escape sequences, the few cursor-motion
// controls, and text; fails on anything else.
struct Parsed {
  std::vector<char32_t> text;
  std::vector<std::string> sequences;  // each escape sequence whole
  std::vector<std::string> problems;
};

inline Parsed Parse(std::string_view out) {
  Parsed p;
  size_t i = 0;
  const auto problem = [&](const std::string& what) { p.problems.push_back(what + " at " + std::to_string(i)); };
  while (i < out.size()) {
    const auto b = uint8_t(out[i]);
    if (b == 0x1B) {
      if (i + 1 >= out.size()) { problem("lone ESC"); break; }
      const char k = out[i + 1];
      size_t j = i + 2;
      if (k == '[') {
        while (j < out.size() && uint8_t(out[j]) >= 0x20 && uint8_t(out[j]) <= 0x3F) ++j;
        if (j >= out.size() || uint8_t(out[j]) < 0x40 || uint8_t(out[j]) > 0x7E) problem("bad CSI");
        ++j;
      } else if (k == '(' || k == ')') {
        ++j;
      } else if (k == ']') {
        while (j < out.size() && out[j] != '\a') ++j;
        ++j;
      } else if (!(k >= 0x30 && k <= 0x7E)) {
        problem("bad ESC");
      }
      p.sequences.emplace_back(out.substr(i, std::min(j, out.size()) - i));
      i = j;
    } else if (b == '\r' || b == '\n' || b == '\b' || b == '\t') {
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      problem("raw control " + std::to_string(b));
      ++i;
    } else if (b < 0x80) {
      p.text.push_back(b);
      ++i;
    } else {
      const int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
      if (len == 0 || i + size_t(len) > out.size()) { problem("bad UTF-8"); ++i; continue; }
      char32_t u = b & (0x7F >> len);
      for (int k = 1; k < len; ++k) u = (u << 6) | (uint8_t(out[i + size_t(k)]) & 0x3F);
      if (u >= 0x80 && u <= 0x9F) problem("C1 control");
      p.text.push_back(u);
      i += size_t(len);
    }
  }
  return p;
}

}  // namespace parlance::pty_test
