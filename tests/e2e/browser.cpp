// The browser driver's command lines and answers.
#include "tests/e2e/browser.h"

#include <cstdio>

namespace e2e {
namespace {

// Drives a browser through a node child process, one JSON line out and one JSON line back. The
// wait, click and screen calls only compose a command's fields with JsonQuote; Do sends them,
// pumps until the answer's line is complete and decodes its strings with JsonUnquote. Commands go
// one at a time, since read_ marks where the last answer ended and the next search starts there.
ProcessOptions DriverOptions() {
  ProcessOptions o;
  o.program = "/usr/bin/env";
  o.args = {"node", PARLANCE_BROWSER_DRIVER};
  o.cols = 400;
  return o;
}

// The contents of the JSON string that starts at `at` (its opening quote).
std::string JsonUnquote(std::string_view s, std::size_t at) {
  std::string out;
  // Starts past the opening quote and stops at the first unescaped one, or at the end of the text.
  for (std::size_t i = at + 1; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    const char e = s[++i];
    if (e == 'n') out += '\n';
    else if (e == 't') out += '\t';
    else if (e == 'r') out += '\r';
    else if (e == 'u' && i + 4 < s.size()) {
      const unsigned u = unsigned(std::stoul(std::string(s.substr(i + 1, 4)), nullptr, 16));
      i += 4;
      if (u < 0x80) out += char(u);
      else if (u < 0x800) out += {char(0xC0 | (u >> 6)), char(0x80 | (u & 0x3F))};
      else out += {char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)), char(0x80 | (u & 0x3F))};
    } else out += e;
  }
  return out;
}

}  // namespace

std::string JsonQuote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (uint8_t(c) < 0x20) {
      // Escaping control bytes keeps a newline in the text from ending the command line early. The
      // cast above keeps UTF-8 bytes, negative where char is signed, out of this branch.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(uint8_t(c)));
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

Browser::Browser(Pump& pump) : pump_(pump), node_(pump, DriverOptions()) {}

Browser::~Browser() {
  if (!node_.finished()) {
    node_.Type("{\"cmd\":\"quit\"}\n");
    node_.WaitForExit();
  }
}

bool Browser::Do(const std::string& fields, std::string* value, Duration timeout) {
  node_.Type("{" + fields + "}\n");
  constexpr std::string_view kAnswer = "{\"ok\":";
  std::size_t at = std::string::npos, end = std::string::npos;
  const bool answered = pump_.Until([&] {
    at = node_.output().find(kAnswer, read_);
    // An answer counts only once its newline is in, so half a line keeps the pump waiting.
    end = at == std::string::npos ? at : node_.output().find('\n', at);
    return end != std::string::npos || node_.finished();
  }, timeout + Duration(5000));  // the driver keeps the deadline; this only guards against a hang
  if (!answered || end == std::string::npos) {
    error_ = node_.finished() ? "the browser driver ended" : "the browser driver did not answer";
    return false;
  }
  const std::string answer = node_.output().substr(at, end - at);
  read_ = end;
  if (answer.starts_with("{\"ok\":false")) {
    const std::size_t e = answer.find("\"error\":");
    error_ = e == std::string::npos ? answer : JsonUnquote(answer, e + 8);
    return false;
  }
  // A value that is absent or not a string gives an empty string.
  if (value) {
    const std::size_t v = answer.find("\"value\":");
    *value = v != std::string::npos && answer[v + 8] == '"' ? JsonUnquote(answer, v + 8) : "";
  }
  return true;
}

bool Browser::WaitText(std::string_view selector, std::string_view text, Duration timeout) {
  return Do("\"cmd\":\"waitText\",\"selector\":" + JsonQuote(selector) + ",\"text\":" + JsonQuote(text) +
                ",\"timeout\":" + std::to_string(timeout.count()),
            nullptr, timeout);
}

bool Browser::WaitScreen(std::string_view text, Duration timeout) {
  return Do("\"cmd\":\"waitScreen\",\"text\":" + JsonQuote(text) + ",\"timeout\":" + std::to_string(timeout.count()),
            nullptr, timeout);
}

bool Browser::Click(std::string_view selector) {
  return Do("\"cmd\":\"click\",\"selector\":" + JsonQuote(selector) + ",\"timeout\":" +
            std::to_string(kTimeout.count()));
}

std::string Browser::Screen() {
  // Do leaves v alone on failure, so an empty result can also mean a failed command; error() then
  // has the reason.
  std::string v;
  Do("\"cmd\":\"screen\"", &v);
  return v;
}

std::string Browser::VisibleText() {
  std::string v;
  Do("\"cmd\":\"visibleText\"", &v);
  return v;
}

}  // namespace e2e
