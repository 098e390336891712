// Bytes typed on an attached viewer's terminal as PC key bytes. A burst is
// read as the terminal sends it: each escape sequence it knows is one key,
// an Esc that begins none is Esc.
#pragma once
#include <string>
#include <string_view>

namespace parlance {

std::string ViewerKeys(std::string_view typed);

}  // namespace parlance
