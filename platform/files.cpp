// Files by DOS-style names: case-insensitive lookup, whole-file reads and
// writes, DOS text lines, the current directory.
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace parlance {

namespace fs = std::filesystem;

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  // The size test comes first because std::equal takes its length from a alone and would read past
  // a shorter b. Bytes outside A-Z must match exactly.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::optional<std::string> FindFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  const std::size_t slash = path.rfind('/');
  // The slash stays with the directory, so dir + *best is a full path again. A bare name leaves
  // dir empty: "." is searched, but the result has no "./" in front. Only the last component is
  // matched without case.
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(dir.size());
  if (name.empty()) return std::nullopt;
  // Several names may differ only in case; take the first in byte order so
  // the choice does not depend on the directory's order.
  std::optional<std::string> best;
  // The error_code forms do not throw: a directory that cannot be opened ends the loop at once,
  // giving nullopt.
  for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (SameIgnoringCase(entry, name) && (!best || entry < *best)) best = entry;
  }
  if (!best) return std::nullopt;
  return dir + *best;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t max_bytes) {
  auto found = FindFile(path);
  std::error_code ec;
  // On Linux a directory can be opened for reading like a file, so it is turned away before the
  // stream is made.
  if (!found || fs::is_directory(*found, ec)) return std::nullopt;
  std::ifstream in(*found, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content;
  char buf[4096];
  // The stream library throws on some read errors even with exceptions off.
  try {
    while (content.size() < max_bytes) {
      // The last request is cut to what is left: with max_bytes 5000 the reads ask for 4096 and
      // then 904. A short read at the end of the file still reports its bytes through gcount, so
      // they are kept.
      in.read(buf, std::streamsize(std::min(sizeof buf, max_bytes - content.size())));
      if (in.gcount() <= 0) break;
      content.append(buf, std::size_t(in.gcount()));
    }
  } catch (const std::ios_base::failure&) {
    return std::nullopt;
  }
  // Reaching the end sets the fail bit as well, so only bad() tells a real read error from a
  // normal finish.
  if (in.bad()) return std::nullopt;
  return content;
}

bool WriteNewFile(const std::string& path, std::string_view content) {
  // The name is used exactly as given, without FindFile, so a file whose name differs only in case
  // is not replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(content.data(), std::streamsize(content.size()));
  // Closing flushes the buffer, so a write error that shows only then is still caught by the test
  // below.
  out.close();
  return !out.fail();
}

std::vector<std::string> SplitDosLines(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    const bool terminated = end != std::string::npos;
    if (!terminated) end = content.size();
    std::string line = content.substr(pos, end - pos);
    // Only a CR directly before an LF is dropped; a last line without LF keeps its own.
    if (terminated && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // For an unterminated last line this passes the size and ends the loop. "a\r\nb" gives "a" and
    // "b", while "a\n" gives just "a", with no empty line after it.
    pos = end + 1;
  }
  return lines;
}

std::string CurrentDirectory() {
  std::error_code ec;
  std::string dir = fs::current_path(ec).string();
  // The root directory already ends in a slash and is not given a second.
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace parlance
