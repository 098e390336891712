// ENiGMA½'s way of running a native door, played by the test.
#include "tests/e2e/bbs_host.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace e2e {

namespace {

// The search goes on behind the inserted value, so a value that contains the name is not replaced
// again. The name must not be empty, or the search would not advance through the text.
std::string Replaced(std::string text, const std::string& name, const std::string& value) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
  return text;
}

}  // namespace

// CP437 has one byte per character, so output can be converted in pieces cut anywhere, with no
// state kept between calls.
std::string Cp437ToUtf8(std::string_view cp437) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == iconv_t(-1)) throw std::runtime_error("iconv has no CP437");
  // A CP437 character takes at most three bytes in UTF-8, so four for each is enough room. Three
  // bytes of B0 get 12, use 9 and leave 3, which the resize below takes off.
  std::string out(cp437.size() * 4, '\0');
  char* in = const_cast<char*>(cp437.data());
  std::size_t in_left = cp437.size();
  char* at = out.data();
  std::size_t out_left = out.size();
  iconv(cd, &in, &in_left, &at, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

// The door starts last: its arguments need the drop file's path and the port, and its connection
// needs a listener already there.
EnigmaDoorHost::EnigmaDoorHost(Pump& pump, const TempDir& bbs, Config config)
    : Source(pump), config_(std::move(config)) {
  const std::string node = std::to_string(config_.node);
  drop_path_ = bbs.PathOf("drop/node" + node + "/door32.sys");
  // Comm type 2 and handle -1 whatever the io: the BBS hands no socket over.
  bbs.Write("drop/node" + node + "/door32.sys",
            "2\r\n-1\r\n115200\r\nTest BBS\r\n1\r\n" + config_.real_name + "\r\njsmith\r\n10\r\n546\r\n1\r\n" + node +
                "\r\n");
  if (config_.io == Io::kSocket) {
    listen_fd_ = ListenOnLoopback(port_, SOCK_NONBLOCK);
    if (listen_fd_ < 0) throw std::runtime_error("no loopback port to listen on");
  }
  ProcessOptions o;
  o.program = config_.cmd;
  for (const std::string& arg : config_.args)
    o.args.push_back(Replaced(Replaced(Replaced(arg, "{dropFilePath}", drop_path_), "{node}", node), "{srvPort}",
                              port_ ? std::to_string(port_) : "-1"));
  o.cwd = config_.cwd;
  o.clear_env = true;
  // TERM is added only when the configuration has none, so it is not set twice.
  if (!config_.env.contains("TERM")) o.env.emplace_back("TERM", "xterm");
  for (const auto& [name, value] : config_.env) o.env.emplace_back(name, value);
  // With socket io the door's terminal output stays in door(), and only what comes over the
  // connection reaches the caller's screen. The callback holds this object's address, so the host
  // must not move.
  if (config_.io == Io::kStdio) o.on_output = [this](std::string_view bytes) { ToCaller(bytes); };
  door_.emplace(pump, o);
}

EnigmaDoorHost::~EnigmaDoorHost() {
  if (conn_ >= 0) close(conn_);
  if (listen_fd_ >= 0) close(listen_fd_);
}

void EnigmaDoorHost::ToCaller(std::string_view cp437) {
  const std::string utf8 = Cp437ToUtf8(cp437);
  received_ += utf8;
  screen_.Feed(utf8);
}

// With socket io, bytes typed before the door has connected are dropped, so wait for its text
// first.
void EnigmaDoorHost::Type(std::string_view bytes) {
  if (config_.io == Io::kStdio) door_->Type(bytes);
  else if (conn_ >= 0) WriteAll(conn_, bytes, true);
}

void EnigmaDoorHost::HangUp() { door_->Signal(SIGHUP); }

bool EnigmaDoorHost::WaitForText(std::string_view text, Duration timeout) {
  return pump_.Until([&] { return screen_.Contains(text); }, timeout);
}

// Once the connection exists the listener is no longer polled, so a second one is not accepted.
// With stdio both are -1 and nothing is added.
void EnigmaDoorHost::AddFds(std::vector<pollfd>& fds) {
  if (conn_ >= 0) fds.push_back({conn_, POLLIN, 0});
  else if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
}

void EnigmaDoorHost::Handle(const pollfd& ready) {
  if (!ready.revents) return;
  if (ready.fd == listen_fd_) {
    // Only the first connection carries the caller, as the BBS takes it.
    conn_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return;
  }
  std::string got;
  const bool open = ReadAvailable(conn_, got, true);
  // Bytes that arrived together with the end of the connection are shown before it is closed.
  if (!got.empty()) ToCaller(got);
  if (!open) {
    close(conn_);
    // The -1 keeps AddFds from polling a closed descriptor and the destructor from closing it
    // twice.
    conn_ = -1;
    close(listen_fd_);
    listen_fd_ = -1;
  }
}

}  // namespace e2e
