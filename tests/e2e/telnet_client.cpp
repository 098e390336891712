// The test's telnet client: option negotiation and IAC handling by hand, so
// that the test sees exactly what the door put on the wire.
#include "tests/e2e/telnet_client.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace e2e {
namespace {

// Port and address go in network byte order. CanBind and Connect share this, so the port is tried
// on the very address the client later uses.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The socket is closed again at once, so the answer holds for this moment and reserves nothing. If
// no socket can be made, bind fails and the port counts as taken.
bool CanBind(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Claims the port among this machine's test processes: a name in the
// abstract socket namespace that only one may bind, given up when the
// process ends. Between the pick and the door's own bind a port is only
// free, not yet taken, and two tests running at once may pick the same one.
bool ClaimForThisProcess(uint16_t port) {
  // Kept for the process's life: each test runs in a process of its own.
  static std::vector<int> claims;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // no claim to be had: the pick stands alone
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const int n = std::snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "parlance-e2e-port-%u", unsigned(port));
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    close(fd);
    return false;
  }
  claims.push_back(fd);
  return true;
}

}  // namespace

int ListenOnLoopback(uint16_t& port, int flags) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

uint16_t FreeLoopbackPort() {
  std::random_device seed;
  std::mt19937 gen(seed());
  std::uniform_int_distribution<int> pick(20000, 32767);
  for (int tries = 0; tries < 200; ++tries) {
    auto port = static_cast<uint16_t>(pick(gen));
    if (CanBind(port) && !IsListening(port) && ClaimForThisProcess(port)) return port;
  }
  return 0;
}

// Ports and states in the table are hexadecimal: 4E20 is port 20000, and state 0A is a listening
// socket. The local address is not compared, so a listener on all addresses counts too. An
// unreadable table gives false.
bool IsListening(uint16_t port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // column titles
  while (std::getline(in, line)) {
    unsigned slot, local_ip, local_port, remote_ip, remote_port, state;
    if (sscanf(line.c_str(), " %u: %X:%X %X:%X %X", &slot, &local_ip, &local_port, &remote_ip, &remote_port,
               &state) == 6 &&
        local_port == port && state == 0x0A) {
      return true;
    }
  }
  return false;
}

TelnetClient::TelnetClient(Pump& pump, std::set<uint8_t> agree)
    : Source(pump), agree_(std::move(agree)), screen_(25, 80, false) {}

TelnetClient::~TelnetClient() { Close(); }

// An attempt ends the wait both on success and on giving up, so `connected`, not the result of
// Until, tells the two apart.
bool TelnetClient::Connect(uint16_t port, Duration timeout, const std::function<bool()>& give_up) {
  bool connected = false;
  auto attempt = [&] {
    if (give_up && give_up()) return true;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(port);
    // On loopback a connect is answered at once: accepted or refused.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      // Switched only after connecting: a non-blocking connect could return before the outcome is
      // known.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fd_ = fd;
      connected = true;
      return true;
    }
    // Every retry starts with a new socket, so the refused one is closed here.
    close(fd);
    return false;
  };
  // Refused until the door listens; look again every few milliseconds.
  pump_.Until(attempt, timeout, Duration{5});
  return connected;
}

void TelnetClient::SendRaw(std::string_view bytes) {
  if (fd_ >= 0) WriteAll(fd_, bytes, true);
}

// The bytes 41 FF 42 go out as 41 FF FF 42. The cast matters where char is signed: 0xFF would be
// -1 and never equal 255.
void TelnetClient::SendData(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    out += c;
    if (static_cast<uint8_t>(c) == telnet::kIac) out += c;
  }
  SendRaw(out);
}

// May be called repeatedly. The -1 is what closed(), SendRaw and AddFds go by, so a closed client
// sends nothing and is not polled.
void TelnetClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool TelnetClient::Received(uint8_t command, uint8_t option) const {
  for (const auto& n : received_) {
    if (n.command == command && n.option == option) return true;
  }
  return false;
}

// Searches everything since the connection began, so text that has already arrived satisfies it at
// once.
bool TelnetClient::WaitForData(std::string_view bytes, Duration timeout) {
  return pump_.Until([&] { return data_.find(bytes) != std::string::npos; }, timeout);
}

bool TelnetClient::WaitForNegotiation(uint8_t command, uint8_t option, Duration timeout) {
  return pump_.Until([&] { return Received(command, option); }, timeout);
}

bool TelnetClient::WaitForClose(Duration timeout) {
  return pump_.Until([&] { return closed(); }, timeout);
}

void TelnetClient::AddFds(std::vector<pollfd>& fds) {
  if (fd_ >= 0) fds.push_back({fd_, POLLIN, 0});
}

// Feeds the screen only what this read added to data_. For FF FD 01 48 69, raw_ grows by five
// bytes and data_ by two, and the screen gets "Hi". Closing comes last, so bytes that arrive with
// the hang-up still count.
void TelnetClient::Handle(const pollfd&) {
  std::string got;
  bool open = ReadAvailable(fd_, got, true);
  std::size_t data_before = data_.size();
  raw_ += got;
  for (char c : got) Take(static_cast<uint8_t>(c));
  screen_.Feed(std::string_view(data_).substr(data_before));
  if (!open) Close();  // the door hung up (or reset the connection)
}

// The state and the pending command live in members, so a sequence split between two reads is
// still understood. FF FD 03 goes through kIac and kOption, is recorded as DO 3 and leaves data_
// untouched.
void TelnetClient::Take(uint8_t b) {
  using namespace telnet;
  switch (state_) {
    case State::kData:
      if (b == kIac) {
        state_ = State::kIac;
      } else {
        data_ += static_cast<char>(b);
      }
      return;
    case State::kIac:
      if (b == kIac) {
        data_ += static_cast<char>(b);
        state_ = State::kData;
      } else if (b >= kWill && b <= kDont) {
        command_ = b;
        state_ = State::kOption;
      } else if (b == kSb) {
        state_ = State::kSub;
      } else {
        state_ = State::kData;  // NOP, GA and the other two-byte commands
      }
      return;
    case State::kOption:
      received_.push_back({command_, b, data_.size()});
      Answer(command_, b);
      state_ = State::kData;
      return;
    case State::kSub:
      // The contents of a subnegotiation are dropped here; they remain in raw_ only.
      if (b == kIac) state_ = State::kSubIac;
      return;
    case State::kSubIac:
      // Only IAC SE ends the block; a doubled IAC inside it is content.
      state_ = b == kSe ? State::kData : State::kSub;
      return;
  }
}

// Answers only what changes an option's state, so two agreeing sides never
// loop (the rule of RFC 1143, without its queue).
void TelnetClient::Answer(uint8_t command, uint8_t option) {
  using namespace telnet;
  bool agree = agree_.count(option) > 0;
  if (command == kWill || command == kWont) {
    // With echo agreed, the first WILL 1 moves the entry from 0 to 1 and sends DO; a second one
    // changes nothing and stays unanswered. A refused WILL goes to -1 and sends DONT once.
    int want = command == kWill && agree ? 1 : -1;
    if (his_[option] == want) return;
    bool was_on = his_[option] == 1;
    his_[option] = want;
    if (command == kWont && !was_on) return;  // already off as far as we know
    Send(want == 1 ? kDo : kDont, option);
  } else {
    // The mirror case: DO and DONT concern this client's own side, kept apart because an option
    // can be on in one direction only.
    int want = command == kDo && agree ? 1 : -1;
    if (ours_[option] == want) return;
    bool was_on = ours_[option] == 1;
    ours_[option] = want;
    if (command == kDont && !was_on) return;
    Send(want == 1 ? kWill : kWont, option);
  }
}

void TelnetClient::Send(uint8_t command, uint8_t option) {
  sent_.push_back({command, option, data_.size()});
  const char bytes[3] = {static_cast<char>(telnet::kIac), static_cast<char>(command), static_cast<char>(option)};
  // The length is given because option 0 is a null byte, which would cut a C string short.
  SendRaw(std::string_view(bytes, 3));
}

}  // namespace e2e
