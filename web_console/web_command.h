// The command line of `parlance-console web` and the start of the server:
// the listen rule and the token are settled before anything listens.
#pragma once
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace parlance::web {

struct WebSettings {
  std::string listen;
  bool read_only = false;
  bool insecure_plain_http = false;
  std::string token_file, tls_cert, tls_key;
  std::vector<std::string> host_names;  // names the browsers reach the server by
  std::vector<std::string> usage_logs;
};

struct UsageError {
  std::string why;
};
std::variant<WebSettings, UsageError> ParseWebArgs(const std::vector<std::string_view>& args);

inline constexpr std::string_view kWebUsage =
    "parlance-console web [--listen ADDR:PORT] [--host-name NAME]... [--read-only]\n"
    "                     [--token-file FILE] [--usage-log FILE]...\n"
    "                     [--tls-cert CERT --tls-key KEY] [--insecure-plain-http]";

// Runs `parlance-console web` with these arguments (those after "web") for
// the doors in `folders`; returns the exit status.
int WebCommand(const std::vector<std::string_view>& args, const std::vector<std::string>& folders);

}  // namespace parlance::web
