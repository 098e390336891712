// Initials from a name, for the capture file's line prefixes.
#include "chat/initials.h"

#include "util/text.h"

namespace parlance {

std::string Initials(std::string_view name) {
  if (name.empty()) return {};
  std::string out(1, name[0]);
  const std::string last = TrailingWord(name);
  if (!last.empty()) out += last[0];
  return UpperCase(out);
}

}  // namespace parlance
