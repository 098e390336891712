// Files by DOS-style names on Linux: a name the door reads (PCBOARD.SYS,
// PARLANCE.CFG, text screens, the page tune) is also found in another case.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parlance {

// The path as given when it exists, else a file in the same directory whose
// name matches it ignoring ASCII case; nullopt when there is none.
std::optional<std::string> FindFile(const std::string& path);
// Whole content of a file found by FindFile; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Lines of a DOS or Unix text file: a line ends at LF, a CR before it is dropped.
std::vector<std::string> SplitDosLines(const std::string& content);
// The process's current directory, ending with '/'.
std::string CurrentDirectory();

}  // namespace parlance
