// The sysop's page command (PARLANCE_PAGE_COMMAND): a program started when a
// page begins. The setting is split into words here, with no shell, so
// nothing in the page (the caller's reason) can become a command.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parlance {

// Words split at blanks; '...' and "..." keep blanks inside a word, a
// backslash keeps the next character. Nothing is expanded.
std::vector<std::string> SplitCommandWords(std::string_view line);

// Starts argv[0] (looked up in PATH) with the extra environment, detached:
// the door neither waits for it nor leaves a zombie. Returns why it could
// not be started, or nullopt once it runs.
std::optional<std::string> StartDetached(const std::vector<std::string>& argv,
                                         const std::vector<std::pair<std::string, std::string>>& env);

}  // namespace parlance
