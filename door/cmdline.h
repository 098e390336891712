// Command-line options.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parlance {

class DoorContext;

// The per-call settings a BBS can template into the arguments when it
// cannot set the door's environment or working folder. Each wins over the
// environment variable of the same meaning.
struct LongOptions {
  std::string line;     // --line=SPEC: the caller's line, a PARLANCE_COM<n> form
  std::string node;     // --node=N: the BBS's node number
  std::string dir;      // --dir=PATH: the folder to run in
  std::string charset;  // --charset=cp437|utf8|auto
};
struct SplitArgs {
  LongOptions options;
  std::vector<std::string> rest;  // the other parameters, in their order
  std::string problem;            // an option given a value it cannot take
};
// Takes the long options out of the parameters; a later one of a kind
// wins. The line's own form is checked where lines are opened.
SplitArgs SplitLongOptions(const std::vector<std::string>& args);

// Applies the options left to right. Throws DoorExit{1} after its message
// for no parameters or a missing drop file.
void ParseCommandLine(DoorContext& ctx, const std::vector<std::string>& args);


}  // namespace parlance
