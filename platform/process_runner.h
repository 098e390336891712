// Running another program from the door (the operator's shell), and the
// few process facts around it: the working directory, the environment,
// free disk space, the door's own size, the swap file it keeps.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace parlance {

// The terminal a program runs on, and what keeps it going meanwhile.
struct ProgramTerminal {
  int fd = -1;        // its standard input, output and error; -1: the door's own
  std::string type;   // TERM for the program; empty: the door's own value
  // A terminal at the far end of a relay (a console viewer's) needs the door
  // while the program runs: `serve` is called whenever `service_fd` is
  // readable. -1: nothing to serve.
  int service_fd = -1;
  std::function<void()> serve;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs the program at `path` with `args` (args[0] included) and the door's
  // environment, on the terminal as its standard input, output and error,
  // with default signal handling and none of the door's other descriptors.
  // A terminal no session owns becomes the controlling terminal of a session
  // of the program's own, so a shell on it has job control. Waits for it;
  // meanwhile the door ignores SIGINT, SIGQUIT and SIGTSTP. Returns 0 when
  // the program ran, otherwise the errno of the failed start. Its exit code
  // is not looked at.
  virtual int Run(const std::string& path, const std::vector<std::string>& args,
                  const ProgramTerminal& terminal) = 0;
  virtual bool ChangeDirectory(const std::string& dir) = 0;
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
  // An ordinary file the door may execute.
  virtual bool IsExecutable(const std::string& path) = 0;
  // Free bytes for an unprivileged writer on the file system of `dir`; -1
  // when it cannot be told.
  virtual int64_t FreeBytes(const std::string& dir) = 0;
  // The door's data size in bytes; 0 when it cannot be told.
  virtual int64_t ImageBytes() = 0;
  // Creates `path` anew (never one that exists), mode 0600, and keeps it
  // open; false when it could not.
  virtual bool CreateSwapFile(const std::string& path) = 0;
  // Closes and deletes the file CreateSwapFile made, if any.
  virtual void RemoveSwapFile() = 0;
};

}  // namespace parlance
