// The operator's terminal written without blocking, on a pty nobody reads:
// the writer never waits, keeps the rest within its bound, leaves the
// descriptor it was given blocking for the programs that share it, and
// sends the rest once the terminal reads again.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>

#include "terminal/tty_output.h"

namespace parlance {
namespace {

TEST(TtyOutput, AStalledTerminalHoldsNeitherTheWriterNorItsOtherUsers) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  TtyOutput out;
  out.Attach(slave);
  ASSERT_TRUE(out.Attached());
  EXPECT_NE(out.Fd(), slave) << "an open file of its own";
  EXPECT_FALSE(fcntl(slave, F_GETFL) & O_NONBLOCK) << "the shared open file stays blocking";

  const std::string picture(64 * 1024, 'x');
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 40; ++i) {
    out.Append(picture);
    out.Send();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "no write waited";
  EXPECT_TRUE(out.Pending());
  EXPECT_LE(out.PendingBytes(), TtyOutput::kBound);
  EXPECT_EQ(out.PendingFd(), out.Fd());

  // Read again, the terminal takes the rest.
  std::size_t read_back = 0;
  char buf[65536];
  for (int i = 0; i < 1000 && out.Pending(); ++i) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 1000) == 1) read_back += std::size_t(read(master, buf, sizeof buf));
    out.Send();
  }
  EXPECT_FALSE(out.Pending());
  EXPECT_EQ(out.PendingFd(), -1);
  out.Detach();
  close(slave);
  close(master);
}

}  // namespace
}  // namespace parlance
