// Settling the web console's settings, then serving.
#include "web_console/web_command.h"

#include <cstdio>

#include "web_console/listen_address.h"
#include "web_console/token.h"
#include "web_console/web_server.h"

namespace parlance::web {

// The arguments become a WebSettings, and that becomes the WebOptions handed to RunWebServer; a
// check that fails on the way ends the run with one reason on standard error. ParseWebArgs looks
// only at the form of the options, while WebCommand judges the address, the listen rule and the
// token, in that order. Status 2 means the command line was wrong, 1 that starting was refused;
// otherwise the status is the server's own.
std::variant<WebSettings, UsageError> ParseWebArgs(const std::vector<std::string_view>& args) {
  WebSettings w;
  w.listen = std::string(kDefaultListen);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // Moves i past the value it takes, so the loop does not read that value as an option.
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = std::string(args[++i]);
      return true;
    };
    bool ok = true;
    if (a == "--listen") ok = value(w.listen);
    else if (a == "--token-file") ok = value(w.token_file);
    else if (a == "--host-name") ok = value(w.host_names.emplace_back());
    else if (a == "--usage-log") ok = value(w.usage_logs.emplace_back());
    else if (a == "--tls-cert") ok = value(w.tls_cert);
    else if (a == "--tls-key") ok = value(w.tls_key);
    else if (a == "--read-only") w.read_only = true;
    else if (a == "--insecure-plain-http") w.insecure_plain_http = true;
    else return UsageError{"unknown option " + std::string(a)};
    // By now a repeatable option may have added an empty entry to its list; returning the error
    // drops w and that entry with it.
    if (!ok) return UsageError{std::string(a) + " needs a value"};
  }
  // The two differ only when one is given alone; both or neither passes. WebCommand can therefore
  // tell TLS from tls_cert alone.
  if (w.tls_cert.empty() != w.tls_key.empty()) return UsageError{"--tls-cert and --tls-key go together"};
  return w;
}

int WebCommand(const std::vector<std::string_view>& args, const std::vector<std::string>& folders) {
  const auto parsed = ParseWebArgs(args);
  if (const auto* e = std::get_if<UsageError>(&parsed)) {
    std::fprintf(stderr, "parlance-console web: %s\nusage: %s\n", e->why.c_str(), kWebUsage.data());
    return 2;
  }
  const WebSettings& w = std::get<WebSettings>(parsed);
  const auto listen = ParseListen(w.listen);
  if (!listen) {
    std::fprintf(stderr, "parlance-console web: cannot listen on \"%s\": give ADDR:PORT, ADDR numeric\n",
                 w.listen.c_str());
    return 2;
  }
  if (const auto why = ListenRefusal(*listen, !w.tls_cert.empty(), w.insecure_plain_http)) {
    std::fprintf(stderr, "parlance-console web: not starting: %s\n", why->c_str());
    return 1;
  }
  WebOptions o;
  o.listen = *listen;
  o.folders = folders;
  o.read_only = w.read_only;
  o.tls_cert = w.tls_cert;
  o.tls_key = w.tls_key;
  o.host_names = w.host_names;
  o.usage_logs = w.usage_logs;
  if (w.token_file.empty()) {
    o.token = NewToken();
  } else {
    auto read = ReadTokenFile(w.token_file);
    if (const auto* e = std::get_if<TokenError>(&read)) {
      std::fprintf(stderr, "parlance-console web: not starting: %s\n", e->why.c_str());
      return 1;
    }
    o.token = std::get<std::string>(read);
  }
  // Tested after both branches, so the server is not started with an empty token wherever it came
  // from.
  if (o.token.empty()) {
    std::fputs("parlance-console web: not starting: the kernel gave no random bytes for the token\n", stderr);
    return 1;
  }
  return RunWebServer(o);
}

}  // namespace parlance::web
