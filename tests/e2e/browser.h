// A real browser for the web console's tests: Debian's chromium, headless,
// driven by puppeteer-core through tests/web/browser_driver.mjs, which runs
// under node on a pty of the test's pump. It fails (never skips) when node
// or chromium is missing: scripts/install-deps.sh installs both.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "tests/e2e/pty_process.h"

namespace e2e {

// A JSON string literal of `s` (UTF-8 passed through).
std::string JsonQuote(std::string_view s);

class Browser {
 public:
  explicit Browser(Pump& pump);
  ~Browser();

  // Sends one command (the fields of a JSON object, without the braces) and
  // waits for its answer; true when it succeeded. The value (a string's
  // contents, unescaped) lands in `value`; the failure in error().
  bool Do(const std::string& fields, std::string* value = nullptr, Duration timeout = kTimeout);

  // In a window of this size (0: the driver's own, 1000x800).
  bool Open(const std::string& url, int width = 0, int height = 0) {
    return Do("\"cmd\":\"open\",\"url\":" + JsonQuote(url) + ",\"width\":" + std::to_string(width) +
              ",\"height\":" + std::to_string(height));
  }
  // The element shows the text (it is not hidden), within the deadline.
  bool WaitText(std::string_view selector, std::string_view text, Duration timeout = kTimeout);
  // The terminal on the page shows the text.
  bool WaitScreen(std::string_view text, Duration timeout = kTimeout);
  bool Click(std::string_view selector);
  bool Type(std::string_view text) { return Do("\"cmd\":\"type\",\"text\":" + JsonQuote(text)); }
  std::string Screen();
  std::string VisibleText();
  bool Screenshot(const std::string& file) { return Do("\"cmd\":\"screenshot\",\"file\":" + JsonQuote(file)); }

  const std::string& error() const { return error_; }
  // What the driver printed, for failure messages.
  std::string Dump() const { return error_ + "\n" + node_.output(); }

 private:
  Pump& pump_;
  PtyProcess node_;
  std::size_t read_ = 0;  // how far the answers have been taken
  std::string error_;
};

}  // namespace e2e
