// Files by DOS-style names on Linux: a name the door reads (PCBOARD.SYS,
// PARLANCE.CFG, text screens, the page tune) is also found in another case.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlance {

// The path as given when it exists, else a file in the same directory whose
// name matches it ignoring ASCII case; nullopt when there is none.
std::optional<std::string> FindFile(const std::string& path);
// Content of a file found by FindFile, at most its first max_bytes (a
// fixed-size record never reads more than the record, whatever the file is);
// nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         std::size_t max_bytes = std::string::npos);
// Creates the file (replacing one that exists) with this content; false
// when it cannot be created or written.
bool WriteNewFile(const std::string& path, std::string_view content);
// Lines of a DOS or Unix text file: a line ends at LF, a CR before it is dropped.
std::vector<std::string> SplitDosLines(const std::string& content);
// The process's current directory, ending with '/'.
std::string CurrentDirectory();

}  // namespace parlance
