// The caller's side of a serial line, made of a pseudo-terminal pair: the door
// opens the slave by its path (PARLANCE_COM1=/dev/pts/N); the test reads and
// writes the master and closes it to drop the carrier.
#pragma once
#include <string>
#include <string_view>

#include <termios.h>

#include "tests/e2e/pump.h"
#include "tests/e2e/vt_screen.h"

namespace e2e {

class CallerLine : public Source {
 public:
  explicit CallerLine(Pump& pump);
  ~CallerLine() override;

  const std::string& path() const { return path_; }
  void Type(std::string_view bytes);
  // Every byte the caller has received, as sent.
  const std::string& received() const { return received_; }
  // What the caller's terminal shows (bytes read as single characters).
  const VtScreen& screen() const { return screen_; }
  bool WaitForText(std::string_view text, Duration timeout = kTimeout);
  bool WaitForBytes(std::string_view bytes, Duration timeout = kTimeout);
  // Drops the carrier: the caller's side of the line goes away.
  void HangUp();
  bool hung_up() const { return master_ < 0; }
  // The line settings as the door left them (read through our own slave).
  termios LineSettings() const;

  void AddFds(std::vector<pollfd>& fds) override;
  void Handle(const pollfd& ready) override;

 private:
  int master_ = -1;
  // Held open so that the line exists before and after the door has it.
  int slave_ = -1;
  bool eof_ = false;
  std::string path_;
  std::string received_;
  VtScreen screen_;
};

}  // namespace e2e
