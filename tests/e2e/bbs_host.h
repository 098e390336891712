// A BBS as it runs a door, for the tests that start the door the way the
// BBS packages on Linux do: what they write, what environment and folder
// they give it, how they pass the caller's bytes and how they end it.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {

// ENiGMA½'s door module for native programs: it writes a lower-case
// drop/node<N>/door32.sys with comm type 2 and handle -1, fills in the
// argument templates ({dropFilePath}, {node}, {srvPort}), starts the door
// on a pseudo-terminal of its own with only the configured environment
// (TERM=xterm added when that has none), converts the door's output from
// CP437 to the caller's UTF-8 and passes the caller's input through raw. With
// `io: socket` it listens on a loopback port the door is to connect to and
// carries the caller over that connection instead of the terminal. When the
// caller drops, the door gets SIGHUP.
class EnigmaDoorHost : public Source {
 public:
  enum class Io { kStdio, kSocket };
  struct Config {
    Io io = Io::kStdio;
    int node = 1;
    std::string real_name = "JOHN SMITH";
    std::string cmd = PARLANCE_BINARY;
    std::vector<std::string> args;             // with the templates above
    std::map<std::string, std::string> env;    // the door's whole environment
    std::string cwd;                           // the folder the door starts in
  };

  // The drop folder goes under `bbs`.
  EnigmaDoorHost(Pump& pump, const TempDir& bbs, Config config);
  ~EnigmaDoorHost() override;

  // What the caller types, as the caller's terminal sends it.
  void Type(std::string_view bytes);
  // The caller's connection drops.
  void HangUp();
  // What reached the caller (UTF-8) and how the caller's terminal shows it.
  const std::string& received() const { return received_; }
  const VtScreen& screen() const { return screen_; }
  bool WaitForText(std::string_view text, Duration timeout = kTimeout);
  PtyProcess& door() { return *door_; }
  std::string DropFilePath() const { return drop_path_; }
  bool connected() const { return conn_ >= 0; }

  void AddFds(std::vector<pollfd>& fds) override;
  void Handle(const pollfd& ready) override;

 private:
  void ToCaller(std::string_view cp437);

  Config config_;
  std::string drop_path_;
  int listen_fd_ = -1;
  int conn_ = -1;
  uint16_t port_ = 0;
  std::string received_;
  VtScreen screen_{25, 80, true};
  std::optional<PtyProcess> door_;
};

// CP437 bytes as UTF-8, as the system's iconv converts them.
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace e2e
