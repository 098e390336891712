// The web server on libwebsockets: one thread, one poll loop (lws's) over
// the listening socket, the browsers, the doors' sockets and a signalfd.
// This file starts it, stops it and joins the parts' callbacks into one
// protocol table; each browser's connection is a raw socket (TLS by lws)
// whose HTTP and WebSocket are our own, every door socket a raw descriptor,
// each read and written by its part, in bounded amounts, never blocking.
#include "web_console/web_server.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <optional>
#include <sys/socket.h>

#include "web_console/serving.h"

namespace parlance::web {
namespace {

constexpr const char* kTls12Suites = "ECDHE+AESGCM:ECDHE+CHACHA20";
constexpr const char* kTls13Suites = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";
// lws keeps a table the size of its descriptor limit; past this many the
// process's own limit is not followed.
constexpr rlim_t kMostDescriptors = 1 << 16;

// The descriptors the loop may poll: all the process may open, its soft
// limit raised to the hard one first.
unsigned DescriptorLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
  const rlim_t want = std::min(r.rlim_max, kMostDescriptors);
  if (r.rlim_cur < want) {
    r.rlim_cur = want;
    if (setrlimit(RLIMIT_NOFILE, &r) != 0) getrlimit(RLIMIT_NOFILE, &r);
  }
  return unsigned(std::min(r.rlim_cur, kMostDescriptors));
}

int SignalCallback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
  if (reason == LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION) return -1;
  if (reason == LWS_CALLBACK_RAW_RX_FILE) {
    signalfd_siginfo info{};
    // The descriptor does not block, so this drains the pending signals and stops. Cancelling the
    // service then wakes the loop in RunWebServer, which sees stopping.
    while (read(lws_get_socket_fd(wsi), &info, sizeof info) == ssize_t(sizeof info)) {
    }
    Of(wsi).stopping = true;
    lws_cancel_service(lws_get_context(wsi));
  }
  return 0;
}

// The browsers' connections first: lws hands each one accepted to it as a
// raw socket, the HTTP and WebSocket on it being ours.
const lws_protocols kProtocols[] = {
    {"parlance-browser", BrowserCallback, sizeof(Browser*), kReadChunk, 0, nullptr, 0},
    {"parlance-door", DoorCallback, 0, 0, 0, nullptr, 0},
    {"parlance-status", StatusCallback, 0, 0, 0, nullptr, 0},
    {"parlance-folders", FoldersCallback, 0, 0, 0, nullptr, 0},
    {"parlance-signals", SignalCallback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Why the address cannot be listened on, found by binding it as lws will,
// so the one line said names the reason (lws's own log stays silent).
std::optional<std::string> ListenProblem(const ListenAddress& a) {
  sockaddr_storage ss{};
  socklen_t size = 0;
  if (a.ipv6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(ss);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(uint16_t(a.port));
    inet_pton(AF_INET6, a.host.c_str(), &v6.sin6_addr);
    size = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(ss);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(uint16_t(a.port));
    inet_pton(AF_INET, a.host.c_str(), &v4.sin_addr);
    size = sizeof v4;
  }
  const int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string(std::strerror(errno));
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&ss), size) == 0;
  const int why = errno;
  close(fd);
  if (bound) return std::nullopt;
  if (why == EADDRINUSE) return std::string("the port is in use (by another server?)");
  return std::string(std::strerror(why));
}

// What is wrong with the certificate and key, as OpenSSL says it.
std::optional<std::string> TlsProblem(const std::string& cert, const std::string& key) {
  for (const std::string& file : {cert, key}) {
    if (FILE* f = std::fopen(file.c_str(), "r")) {
      std::fclose(f);
    } else {
      return "cannot read " + file + ": " + std::strerror(errno);
    }
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) return std::string("OpenSSL cannot start");
  std::optional<std::string> problem;
  const auto reason = [](const std::string& what) {
    const unsigned long e = ERR_peek_error();  // the first: the cause, not its consequences
    const char* r = e ? ERR_reason_error_string(e) : nullptr;
    ERR_clear_error();
    return what + (r ? std::string(": ") + r : "");
  };
  if (SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1)
    problem = reason("cannot use the certificate " + cert);
  else if (SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1)
    problem = reason("cannot use the key " + key);
  else if (SSL_CTX_check_private_key(ctx) != 1)
    problem = reason("the key " + key + " is not the certificate's");
  SSL_CTX_free(ctx);
  return problem;
}

}  // namespace

int RunWebServer(const WebOptions& options) {
  Server s;
  s.options = options;
  s.tls = !options.tls_cert.empty();
  s.rebuild.server = &s;
  s.rescan.server = &s;
  lws_set_log_level(0, nullptr);  // every failure is said in our own words
  if (s.tls) {
    if (const auto why = TlsProblem(options.tls_cert, options.tls_key)) {
      Note("not starting: " + *why);
      return 1;
    }
  }
  if (const auto why = ListenProblem(options.listen)) {
    Note("cannot listen on " + UrlHost(options.listen) + ": " + *why);
    return 1;
  }

  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&mask, sig);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const int sigfd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  if (sigfd < 0) {
    Note(std::string("cannot watch for signals: ") + std::strerror(errno));
    return 1;
  }

  lws_context_creation_info info{};
  info.port = options.listen.port;
  info.iface = options.listen.host.c_str();
  info.protocols = kProtocols;
  info.user = &s;
  info.gid = -1;
  info.uid = -1;
  info.timeout_secs = kHandshakeSeconds;  // the TLS handshake's
  info.fd_limit_per_thread = DescriptorLimit();
  info.alpn = "http/1.1";
  // Every connection accepted is a raw socket of "parlance-browser": lws's
  // own HTTP and WebSocket never see it, so no client frame escapes our
  // checks (lws takes unmasked ones).
  info.options = LWS_SERVER_OPTION_ADOPT_APPLY_LISTEN_ACCEPT_CONFIG |
                 (LWS_SERVER_OPTION_DISABLE_IPV6 * !options.listen.ipv6);
  info.listen_accept_role = "raw-skt";
  info.listen_accept_protocol = kProtocols[0].name;
  if (s.tls) {
    info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    // TLS 1.2 at the least, and there only forward-secret AEAD suites;
    // OpenSSL picks 1.3 whenever the browser has it.
    info.ssl_cipher_list = kTls12Suites;
    info.tls1_3_plus_cipher_list = kTls13Suites;
    info.ssl_options_set = SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 | SSL_OP_CIPHER_SERVER_PREFERENCE;
    info.ssl_cert_filepath = options.tls_cert.c_str();
    info.ssl_private_key_filepath = options.tls_key.c_str();
  }
  s.context = lws_create_context(&info);
  if (!s.context) {
    Note("cannot listen on " + UrlHost(options.listen) + (s.tls ? " (or read the certificate and key)" : ""));
    close(sigfd);
    return 1;
  }
  s.vhost = lws_get_vhost_by_name(s.context, "default");
  if (!s.vhost || !Adopt(s, sigfd, "parlance-signals")) {
    Note("cannot start serving");
    lws_context_destroy(s.context);
    return 1;
  }
  s.bound = options.listen;
  s.bound.port = lws_get_vhost_listen_port(s.vhost);
  std::printf("%s://%s/#token=%s\n", s.tls ? "https" : "http", UrlHost(s.bound).c_str(), options.token.c_str());
  std::fflush(stdout);
  while (!s.stopping) {
    if (lws_service(s.context, 0) < 0) break;
  }
  s.stopping = true;
  lws_context_destroy(s.context);
  return 0;
}

}  // namespace parlance::web
