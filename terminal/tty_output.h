// Bytes for the operator's terminal that never hold the door: written as the
// terminal takes them, the rest kept for when it has room again. A terminal
// nobody reads (a frozen SSH session, a hung emulator) holds only its own
// picture, never the caller, the console or termination.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace parlance {

class TtyOutput {
 public:
  TtyOutput() = default;
  ~TtyOutput() { Detach(); }
  TtyOutput(const TtyOutput&) = delete;
  TtyOutput& operator=(const TtyOutput&) = delete;

  // Writes go to the terminal `fd` stands for; what was pending is dropped.
  void Attach(int fd);
  void Detach();
  bool Attached() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  // Kept to go out with the next Send. Past the bound, bytes are dropped:
  // a terminal that stopped reading cannot make the door grow.
  void Append(std::string_view bytes);
  // Writes what the terminal takes now; true when nothing is left.
  bool Send();
  bool Pending() const { return off_ < buf_.size(); }
  std::size_t PendingBytes() const { return buf_.size() - off_; }
  // Where room shows (POLLOUT) while bytes are pending; -1 otherwise.
  int PendingFd() const { return Pending() ? fd_ : -1; }
  // Before the terminal changes hands (a shell, the end of the run): waits
  // for room up to `ms`, less once termination was asked for; what is left
  // then is dropped. True when everything went out.
  bool Drain(int ms);

  static constexpr std::size_t kBound = std::size_t(1) << 20;
  // Once termination is asked for, the terminal gets this long at most.
  static constexpr int kDrainAfterTerminationMs = 20;

 private:
  int fd_ = -1;
  // The door's own open file on the terminal, non-blocking: the flag is
  // not shared with the operator's shell, which has the terminal's other
  // open files. False when the terminal could not be opened again: then
  // only what poll() says it has room for is written, a little at a time.
  bool own_ = false;
  std::string buf_;
  std::size_t off_ = 0;
};

}  // namespace parlance
