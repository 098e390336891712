// What this process holds open: whether the descriptor on a file is kept
// from the programs it runs.
#pragma once
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace parlance::testing {

// Whether the descriptor open on `path` closes on exec; nullopt when no
// descriptor is open on it.
inline std::optional<bool> CloseOnExecOf(const std::string& path) {
  std::error_code ec;
  const std::string want = std::filesystem::canonical(path, ec).string();
  if (ec) return std::nullopt;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    if (std::filesystem::read_symlink(e.path(), link_ec).string() != want) continue;
    const int flags = ::fcntl(std::stoi(e.path().filename().string()), F_GETFD);
    if (flags >= 0) return (flags & FD_CLOEXEC) != 0;
  }
  return std::nullopt;
}

}  // namespace parlance::testing
