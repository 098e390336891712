// The process runner on Linux: fork/exec/waitpid with the door's signals
// held off, chdir, getenv, statvfs and /proc/self/status.
#pragma once
#include "platform/process_runner.h"

namespace parlance {

class PosixProcessRunner final : public ProcessRunner {
 public:
  PosixProcessRunner() = default;
  ~PosixProcessRunner() override { RemoveSwapFile(); }
  PosixProcessRunner(const PosixProcessRunner&) = delete;
  PosixProcessRunner& operator=(const PosixProcessRunner&) = delete;

  int Run(const std::string& path, const std::vector<std::string>& args,
          const ProgramTerminal& terminal) override;
  bool ChangeDirectory(const std::string& dir) override;
  std::optional<std::string> Environment(const std::string& name) override;
  bool IsExecutable(const std::string& path) override;
  int64_t FreeBytes(const std::string& dir) override;
  int64_t ImageBytes() override;
  bool CreateSwapFile(const std::string& path) override;
  void RemoveSwapFile() override;

 private:
  int swap_fd_ = -1;
  std::string swap_path_;
};

// The data size ("VmData:" in kB) from the text of /proc/self/status, in
// bytes; 0 when it is not there.
int64_t DataBytesFromStatus(const std::string& status);

}  // namespace parlance
