// A small telnet client for the door's listen: port: connects with retries,
// answers option negotiation (agreeing to a chosen set, refusing the rest),
// takes commands out of the data and records what it received.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pump.h"
#include "tests/e2e/vt_screen.h"

namespace e2e {

namespace telnet {
inline constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
inline constexpr uint8_t kSb = 250, kSe = 240, kNop = 241;
inline constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31;
}  // namespace telnet

// A loopback port that nothing listens on at the moment, chosen at random
// below the kernel's range for outgoing connections, and never one another
// test process still holds.
uint16_t FreeLoopbackPort();
// A socket listening on 127.0.0.1 at a port the kernel chose (stored in
// `port`), with `flags` (SOCK_NONBLOCK) besides close-on-exec; -1 when
// none can be had.
int ListenOnLoopback(uint16_t& port, int flags = 0);
// True when something listens on 127.0.0.1:port (read from /proc/net/tcp,
// so that looking does not use up the door's one connection).
bool IsListening(uint16_t port);

class TelnetClient : public Source {
 public:
  struct Negotiation {
    uint8_t command;       // WILL, WONT, DO or DONT
    uint8_t option;
    std::size_t at_data;   // how much data had arrived before it
    bool operator==(const Negotiation& o) const { return command == o.command && option == o.option; }
  };

  // Options in `agree` are accepted both ways; every other is refused.
  explicit TelnetClient(Pump& pump, std::set<uint8_t> agree = {telnet::kBinary, telnet::kEcho, telnet::kSga});
  ~TelnetClient() override;

  // Connects to 127.0.0.1:port, retrying refused attempts until the timeout
  // or until give_up() holds (the door has ended).
  bool Connect(uint16_t port, Duration timeout = kTimeout, const std::function<bool()>& give_up = {});
  void SendRaw(std::string_view bytes);
  void SendData(std::string_view bytes);  // 0xFF doubled
  void Close();                           // the caller hangs up

  const std::string& raw() const { return raw_; }    // every byte received
  const std::string& data() const { return data_; }  // the bytes meant for the screen
  const std::vector<Negotiation>& negotiations() const { return received_; }
  const std::vector<Negotiation>& replies() const { return sent_; }
  bool Received(uint8_t command, uint8_t option) const;
  const VtScreen& screen() const { return screen_; }
  bool closed() const { return fd_ < 0; }

  bool WaitForData(std::string_view bytes, Duration timeout = kTimeout);
  bool WaitForNegotiation(uint8_t command, uint8_t option, Duration timeout = kTimeout);
  bool WaitForClose(Duration timeout = kTimeout);

  void AddFds(std::vector<pollfd>& fds) override;
  void Handle(const pollfd& ready) override;

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac };
  void Take(uint8_t byte);
  void Answer(uint8_t command, uint8_t option);
  void Send(uint8_t command, uint8_t option);

  std::set<uint8_t> agree_;
  int fd_ = -1;
  State state_ = State::kData;
  uint8_t command_ = 0;
  std::string raw_, data_;
  std::vector<Negotiation> received_, sent_;
  // What each side has agreed to: 0 unknown, 1 on, -1 off.
  int his_[256] = {};
  int ours_[256] = {};
  VtScreen screen_;
};

}  // namespace e2e
