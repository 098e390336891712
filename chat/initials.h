// Initials that prefix each side's lines in the capture file.
#pragma once
#include <string>
#include <string_view>

namespace parlance {

// The upper-case first letters of the first and the last word ('System
// Operator' gives 'SO'); a one-word name gives its first letter alone.
std::string Initials(std::string_view name);

}  // namespace parlance
