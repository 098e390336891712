// ViewerKeys: the longest known key at each place in the burst.
#include "console_hub/console_keys.h"

#include <algorithm>

#include "terminal/keymap.h"

namespace parlance {

namespace {
constexpr std::size_t kLongestKey = 12;  // the longest sequence the key table knows, and some
}

std::string ViewerKeys(std::string_view typed) {
  std::string keys;
  std::size_t i = 0;
  while (i < typed.size()) {
    std::size_t taken = 1;
    std::string key;
    for (std::size_t len = std::min(kLongestKey, typed.size() - i); len >= 1; --len) {
      key = PcKeyBytes(typed.substr(i, len));
      if (!key.empty() || len == 1) {
        taken = len;
        break;
      }
    }
    keys += key;
    i += taken;
  }
  return keys;
}

}  // namespace parlance
