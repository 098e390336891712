// The shared plumbing of descriptor-backed lines.
#include "line/line_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/keyboard.h"

#include "posix/poll_waiter.h"

namespace parlance {

bool LinePort::InitFailsWithErrno(std::string_view what) {
  const std::string reason = std::strerror(errno);
  return InitFails(what.empty() ? reason : std::string(what) + ": " + reason);
}

int64_t LineNowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Found full again within this long, the line is still behind the same
// output: its drain rate keeps counting from the first time.
constexpr int64_t kBehindGapUs = 100000;

}  // namespace

int RoomWaitMs(std::size_t taken, int64_t elapsed_us) {
  if (taken == 0 || elapsed_us <= 0) return 0;
  const int64_t wait_us = int64_t(kUsefulRoom) * elapsed_us / int64_t(taken);
  const int64_t ms = (wait_us + 999) / 1000;
  return ms > kRoomWaitMaxMs ? 0 : int(ms);
}

// More than this is written at once rather than held for the flush.
constexpr std::size_t kQueueLimit = 4096;
// While the line takes nothing, output waits in the queue up to this much;
// past it a write waits for the line whatever the operator does.
constexpr std::size_t kStalledQueueLimit = 1 << 20;

void LinePort::Transmit(std::string_view bytes) {
  if (bytes.empty() || gone_ || out_ < 0) return;
  Encode(bytes, queued_);
  // A line that takes nothing gets no write attempt per text: the door's
  // waits send what it will take.
  const std::size_t limit = stalled_since_ >= 0 ? kStalledQueueLimit
                            : RunsAhead()   ? kRunAheadBytes
                                                 : kQueueLimit;
  if (queued_.size() < limit) return;
  if (limit == kRunAheadBytes) behind_since_us_ = -1;  // as in FlushRun
  SendQueued();
}

bool LinePort::RunsAhead() const {
  return pace_by_room_ && slow_room_wait_us_ >= 0 && NowUs() - slow_room_wait_us_ <= kBehindGapUs;
}

void LinePort::FlushRun() {
  if (!RunsAhead()) return FlushOutput();
  if (queued_.size() < kRunAheadBytes) return;
  // The line drained while the door drew: its pace is measured afresh,
  // over this write's own waits.
  behind_since_us_ = -1;
  FlushOutput();
}

bool LinePort::SendQueued(bool wait) {
  if (queued_.empty()) return !gone_;
  std::string wire;
  wire.swap(queued_);
  return WriteWire(wire, wait);
}

void LinePort::SendPending() { SendQueued(false); }

int LinePort::PendingOutputFd() const {
  return (stalled_since_ >= 0 && !queued_.empty() && !gone_) ? out_ : -1;
}

int LinePort::StallLeftMs() const {
  if (PendingOutputFd() < 0) return -1;
  return int(std::max<int64_t>(0, stalled_since_ + stall_limit_ms_ - LineNowMs()));
}

bool LinePort::StallExpired() {
  // A last try first: room that came just now is no stall. A write that
  // finds the line still full past the limit marks it gone.
  if (PendingOutputFd() >= 0 && StallLeftMs() == 0) SendQueued(false);
  return gone_;
}

bool LinePort::WriteWire(std::string_view wire, bool wait) {
  up_at_wait_ = false;
  // What is not written now goes back in front of what was queued since.
  auto keep_rest = [&] {
    queued_.insert(0, wire);
    return false;
  };
  bool watch_keys = operator_keys_ != nullptr;
  bool presented = false;
  bool paused = false;  // the last wait was for room by the clock, and nothing came since
  while (!wire.empty()) {
    if (gone_ || out_ < 0) return false;
    // A pipe whose reader has gone raises SIGPIPE, which the door's waiter
    // catches (not ignores, so programs the door runs get it back): the
    // write then fails with EPIPE like any lost line.
    ssize_t n = socket_ ? send(out_, wire.data(), wire.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                        : write(out_, wire.data(), wire.size());
    bool full = false;
    if (n > 0) {
      const bool short_write = std::size_t(n) < wire.size();
      wire.remove_prefix(std::size_t(n));
      stalled_since_ = -1;
      taken_while_behind_ += std::size_t(n);
      paused = false;
      // A pty takes all it has room for: a short write found it full, and
      // writing again only to be told so would wake its flush once more.
      if (!short_write || !pace_by_room_) continue;
      full = true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    if (full) {
      const int64_t now_us = NowUs();
      if (behind_since_us_ < 0 || now_us - behind_last_us_ > kBehindGapUs) {
        behind_since_us_ = now_us;
        taken_while_behind_ = 0;
      }
      behind_last_us_ = now_us;
      const int64_t now = LineNowMs();
      if (stalled_since_ < 0) stalled_since_ = now;
      const int64_t left = stalled_since_ + stall_limit_ms_ - now;
      if (left <= 0) {
        gone_ = true;  // a caller who stopped reading is a lost carrier
        return false;
      }
      const bool may_yield = queued_.size() + wire.size() <= kStalledQueueLimit;
      // Keys already read from the keyboard's descriptor are no news to poll().
      if (may_yield && (!wait || (watch_keys && operator_keys_->Buffered()))) return keep_rest();
      // A line that drains briskly but a little at a time (a pty frees room
      // as its reader reads) is written again once it has room for a useful
      // amount, not at each bit of room: the wake-ups, not the bytes, would
      // cost the door. A slow line's own readiness paces it, and so does
      // one that took nothing since the last such wait.
      const int room_wait =
          paused || !pace_by_room_ ? 0 : RoomWaitMs(taken_while_behind_, now_us - behind_since_us_);
      // The operator sees what was drawn before the write blocks (a wait
      // for room of a few milliseconds is no block).
      if (!presented && room_wait == 0 && blocked_hook_) blocked_hook_();
      presented = presented || room_wait == 0;
      const int term_fd = TerminationFd();
      const int key_fd = watch_keys ? operator_keys_->Fd() : -1;
      pollfd p[3] = {
          {out_, short(room_wait > 0 ? 0 : POLLOUT), 0}, {term_fd, POLLIN, 0}, {key_fd, POLLIN, 0}};
      paused = room_wait > 0;
      // A reader that frees 8 KB within a millisecond is no slow line.
      if (room_wait > 1) slow_room_wait_us_ = now_us;
      if (poll(p, 3, int(room_wait > 0 ? std::min<int64_t>(room_wait, left) : left)) < 0 && errno != EINTR) {
        gone_ = true;
        return false;
      }
      if (p[1].revents & POLLIN) return false;  // the run winds down: the rest is dropped
      if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p[0].revents & POLLOUT)) {
        gone_ = true;
        return false;
      }
      if (p[2].revents & (POLLHUP | POLLERR | POLLNVAL)) watch_keys = false;  // a dead terminal
      if (p[2].revents & POLLIN) {
        // The operator goes first: the write gives way with a key waiting.
        // Past the queue's bound it does not, and the keyboard is left
        // alone for the rest of the write.
        if (operator_keys_->KeyPressed()) {
          if (may_yield) return keep_rest();
          watch_keys = false;
        }
      }
      continue;
    }
    // Nothing taken, or EPIPE, EIO, ECONNRESET and the like: the other
    // side has left.
    gone_ = true;
    return false;
  }
  return true;
}

void LinePort::Pull() {
  if (gone_ || in_ < 0) return;
  // A socket, or a descriptor that does not block, is read straight away;
  // only a blocking one is asked first whether anything is there.
  if (!socket_ && in_flags_ < 0) in_flags_ = fcntl(in_, F_GETFL);
  const bool ask_first = !socket_ && (in_flags_ < 0 || !(in_flags_ & O_NONBLOCK));
  for (;;) {
    if (ask_first) {
      pollfd p{in_, POLLIN, 0};
      int r = poll(&p, 1, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return;
      if (p.revents & POLLNVAL) {
        gone_ = true;
        return;
      }
      if (!(p.revents & POLLIN)) {
        if (p.revents & (POLLHUP | POLLERR)) gone_ = true;
        return;
      }
    }
    char buf[4096];
    ssize_t n = socket_ ? recv(in_, buf, sizeof buf, MSG_DONTWAIT) : read(in_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      gone_ = true;  // end of file, EIO from a closed pty, ECONNRESET, ...
      return;
    }
    if (rx_pos_ == rx_.size()) {
      rx_.clear();
      rx_pos_ = 0;
    }
    Decode(std::string_view(buf, std::size_t(n)), rx_);
    if (rx_pos_ < rx_.size() || std::size_t(n) < sizeof buf) return;
  }
}

bool LinePort::CharReady() {
  if (rx_pos_ < rx_.size()) return true;
  Pull();
  return rx_pos_ < rx_.size();
}

uint8_t LinePort::Receive() {
  if (rx_pos_ >= rx_.size() && !CharReady()) return 0;
  return uint8_t(rx_[rx_pos_++]);
}

bool LinePort::HangUpSignalled() {
  // A line that took nothing for the stall limit is gone like a hung-up one.
  if (StallExpired() || in_ < 0) return true;
  if (up_at_wait_) return false;
  pollfd p[2] = {{in_, short(socket_ ? POLLRDHUP : 0), 0}, {out_, 0, 0}};
  int n = out_ != in_ ? 2 : 1;
  while (poll(p, nfds_t(n), 0) < 0)
    if (errno != EINTR) return false;
  short bad = POLLHUP | POLLERR | POLLNVAL | (socket_ ? POLLRDHUP : 0);
  for (int i = 0; i < n; ++i)
    if (p[i].revents & bad) gone_ = true;
  return gone_;
}

void LinePort::CloseLine() {
  up_at_wait_ = false;
  if (out_ >= 0 && out_ != in_) close(out_);
  if (in_ >= 0) close(in_);
  in_ = out_ = -1;
  in_flags_ = -1;
  gone_ = true;
}

}  // namespace parlance
