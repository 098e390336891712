// Socket addresses and name look-ups as the operator is told about them
// when a line cannot be opened.
#pragma once
#include <sys/socket.h>

#include <string>
#include <string_view>

namespace parlance {

// "127.0.0.1:23" or "[::1]:23"; the family's name when it is neither.
std::string AddressText(const sockaddr* address, socklen_t length);

// Why getaddrinfo found nothing for HOST: `error` is its result.
std::string LookUpProblem(std::string_view host, int error);

}  // namespace parlance
