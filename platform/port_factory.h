// The FOSSIL port numbers mapped onto Linux lines: PARLANCE_COM<n> (n is the
// port number + 1) names a device path, fd:N, telnet-fd:N, connect:HOST:PORT,
// stdio or listen:HOST:PORT; unset means /dev/ttyS<port number>.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/port.h"

namespace parlance {

// on_stdio_caller runs when a port on standard input/output is opened, so the
// operator's console can move off them (to /dev/tty, or headless).
// `inherited` lists the descriptors the process was started with: only those
// may be a line a drop file or fd:N hands over.
// While a line waits to be opened (listen: for its caller, connect: for an
// answer), `serve` runs whenever `fd` turns readable, so the operator's
// console answers meanwhile.
struct LineWaitService {
  int fd = -1;
  std::function<void()> serve;
};

std::unique_ptr<PortFactory> MakeEnvPortFactory(std::function<void()> on_stdio_caller,
                                                std::vector<int> inherited = {},
                                                LineWaitService wait_service = {});

}  // namespace parlance
