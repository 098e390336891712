// The web console's token: made fresh from the kernel's random bytes for
// each run and kept only in memory, or read from a file only its owner can
// read. Never logged.
#pragma once
#include <string>
#include <variant>

namespace parlance::web {

// 32 random bytes from getrandom(), as 64 lower-case hex digits.
std::string NewToken();

// The token in the file (one line, surrounding blanks dropped): 32 to 256
// letters, digits, '-' or '_'. The file must be an ordinary file of this
// user that group and others can neither read nor write. Holds the token,
// or the reason it cannot be used.
struct TokenError {
  std::string why;
};
std::variant<std::string, TokenError> ReadTokenFile(const std::string& path);

}  // namespace parlance::web
