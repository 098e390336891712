// `parlance-console web`: a small web server, run as the sysop's own user
// beside the doors, that serves the page and relays each browser's console
// to a door's socket as `parlance-console attach` does. The doors never
// listen on the network; this program is only another console client.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "web_console/listen_address.h"

namespace parlance::web {

struct WebOptions {
  ListenAddress listen;
  std::string token;
  std::vector<std::string> folders;  // where the doors' sockets are, as `list` looks
  bool read_only = false;
  std::string tls_cert, tls_key;  // both empty: plain HTTP
  std::vector<std::string> host_names;  // besides the listen address, what a Host may name
  std::vector<std::string> usage_logs;  // read for the recent pages the list shows
};

// Browsers' connections held at once, of every kind: past this many the
// oldest still waiting for its request is let go of (or, when none is,
// the newcomer), so what a crowd can hold, and the time it takes to end
// with all of them open, has a bound whatever the descriptor limit is.
inline constexpr std::size_t kMaxBrowserConnections = 1024;

// Serves until SIGTERM, SIGINT, SIGHUP or SIGQUIT. Once listening it prints
// the address to open, with the token, as one line on standard output.
// Returns the exit status (1 when it could not start, the reason on
// standard error).
int RunWebServer(const WebOptions& options);

}  // namespace parlance::web
