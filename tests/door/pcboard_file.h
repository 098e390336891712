// Builds PCBOARD.SYS contents for the drop-file tests.
#pragma once
#include <algorithm>
#include <string>

namespace parlance::testing {

// The fields the door reads, space-padded; every other byte is a filler that
// shows up in a field read one byte too wide. `size` cuts the file.
inline std::string Pcboard(char graphics, const std::string& speed, const std::string& name,
                           char port, std::size_t size = 144) {
  std::string b(std::max<std::size_t>(size, 144), '#');
  b[11] = graphics;
  b.replace(18, 5, (speed + "     ").substr(0, 5));
  b.replace(84, 25, (name + std::string(25, ' ')).substr(0, 25));
  b[125] = port;
  return b.substr(0, size);
}

}  // namespace parlance::testing
