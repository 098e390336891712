// Whole buffers out to a descriptor: the one write loop every program of
// the project shares (files, terminals, sockets, the fatal-signal path).
#pragma once
#include <string_view>

namespace parlance {

// Writes all of `bytes`, going on after an interrupted or partial write;
// false at the first failure, errno saying why (ENOSPC for a write that
// took nothing). Safe in a signal handler: it calls only write(2).
bool WriteAll(int fd, std::string_view bytes);
// The same over a socket with send(2) and MSG_NOSIGNAL, so a peer gone
// away is a failure to report rather than SIGPIPE.
bool SendAll(int fd, std::string_view bytes);

}  // namespace parlance
