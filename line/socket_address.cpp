// Numeric address texts and look-up failures for the line's messages.
#include "line/socket_address.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace parlance {

std::string AddressText(const sockaddr* address, socklen_t length) {
  char host[NI_MAXHOST], service[NI_MAXSERV];
  // Both numeric flags avoid any name or service look-up; if formatting fails, the text gives the
  // family as a number.
  if (getnameinfo(address, length, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "address family " + std::to_string(address->sa_family);
  // IPv6 text has colons of its own, so brackets mark where the port begins.
  const std::string name = address->sa_family == AF_INET6 ? "[" + std::string(host) + "]" : host;
  return name + ":" + service;
}

std::string LookUpProblem(std::string_view host, int error) {
  // EAI_SYSTEM leaves the cause in errno, so call this before anything else can overwrite it.
  const char* reason = error == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(error);
  return "host " + std::string(host) + ": " + reason;
}

}  // namespace parlance
