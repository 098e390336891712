// `parlance-console web`: a small web server, run as the sysop's own user
// beside the doors, that serves the page and relays each browser's console
// to a door's socket as `parlance-console attach` does. The doors never
// listen on the network; this program is only another console client.
#pragma once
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

// Serves until SIGTERM, SIGINT, SIGHUP or SIGQUIT. Once listening it prints
// the address to open, with the token, as one line on standard output.
// Returns the exit status (1 when it could not start, the reason on
// standard error).
int RunWebServer(const WebOptions& options);

}  // namespace parlance::web
