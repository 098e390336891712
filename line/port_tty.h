// The caller on a terminal device: a serial line with modem lines, or a
// pseudo-terminal without them.
#pragma once
#include <termios.h>

#include <string>

#include "line/line_port.h"

namespace parlance {

class TtyPort final : public LinePort {
 public:
  // Opens the device at path.
  explicit TtyPort(std::string path);
  // Takes over a terminal descriptor that is already open (a BBS's handle,
  // or a copy of standard input). Its file flags are left as they are. A
  // terminal opened once for reading and once for writing (`<tty >tty`)
  // gives the second as out_fd.
  static std::unique_ptr<TtyPort> Adopt(int fd, int out_fd = -1);
  ~TtyPort() override;

  bool Init() override;
  void Deinit() override;
  void SetBaud(uint16_t baud) override;
  bool Carrier() override;
  void SetDtr(bool raise) override;
  void FlushOutput() override;
  // A serial line's output leaves at line speed: a wait sends it whole.
  void SendPending() override {
    if (modem_lines_) FlushOutput();
    else LinePort::SendPending();
  }
  void PurgeOutput() override;
  bool NeedsCarrierPolling() const override { return modem_lines_; }
  bool HasDtr() const override { return modem_lines_; }
  std::size_t RunBytes() const override;

 private:
  TtyPort() = default;
  std::string path_;
  int adopted_ = -1;
  int adopted_out_ = -1;
  termios saved_{};
  bool saved_ok_ = false;
  bool modem_lines_ = false;
};

}  // namespace parlance
