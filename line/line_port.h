// What every descriptor-backed line shares: a receive queue filled without
// blocking, an output queue written at the flush in poll()-blocking writes
// (which end on termination, or when the line took nothing for too long),
// and the "caller gone" state that reads, writes and hang-up events set.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/port.h"

namespace parlance {

// Milliseconds on the monotonic clock, for the platform's own deadlines.
int64_t LineNowMs();

// A caller whose line takes no byte for this long is as good as gone.
constexpr int64_t kStalledLineMs = 120000;

// A full line that drains briskly is written again once it has had time to
// free this much, at the pace it has drained since it was first found full.
constexpr std::size_t kUsefulRoom = 8192;
// Longer than this for that much, and the line's own readiness paces it.
constexpr int kRoomWaitMaxMs = 4;
// How long to wait before writing again to a full line that took `taken`
// bytes in the `elapsed_us` since it was first found full; 0: wait until
// it is ready (no pace known yet, or too slow a line).
int RoomWaitMs(std::size_t taken, int64_t elapsed_us);
// While such a line is behind, long output gathers up to this much before
// it is written: the door then draws in long stretches and its waits for
// room only write, instead of each short run waking it to draw the next.
constexpr std::size_t kRunAheadBytes = 65536;

class LinePort : public Port {
 public:
  // Bytes queue up until a flush (the door flushes before it waits), so the
  // texts written between two waits reach the line as one write.
  void Transmit(std::string_view bytes) override;
  bool CharReady() override;
  bool Buffered() override { return rx_pos_ < rx_.size(); }
  uint8_t Receive() override;
  int Fd() const override { return in_; }
  // How long a write may take no byte before the line counts as gone.
  void SetStallLimit(int64_t ms) { stall_limit_ms_ = ms; }
  void SetBlockedWriteHook(std::function<void()> hook) override { blocked_hook_ = std::move(hook); }
  // Only where the wait polled everything HangUpSignalled would (one
  // descriptor both ways).
  void NoteWaitSaw(bool hang_up) override { up_at_wait_ = !hang_up && in_ >= 0 && in_ == out_; }
  void SetOperatorKeyboard(Keyboard* keyboard) override { operator_keys_ = keyboard; }
  void SendPending() override;
  void FlushRun() override;
  bool Behind() const override { return RunsAhead(); }
  int PendingOutputFd() const override;
  int StallLeftMs() const override;
  std::string InitProblem() const override { return init_problem_; }

 protected:
  // Init's way out when it fails: keeps why, for InitProblem.
  bool InitFails(std::string why) {
    init_problem_ = std::move(why);
    return false;
  }
  // The same with the system's reason for errno.
  bool InitFailsWithErrno(std::string_view what = {});

  // Turns bytes read from the wire into the caller's bytes (appended to rx).
  virtual void Decode(std::string_view wire, std::string& rx) { rx.append(wire); }
  // Turns the door's bytes into wire bytes (appended to wire).
  virtual void Encode(std::string_view bytes, std::string& wire) { wire.append(bytes); }

  // Writes wire bytes, blocking in poll() while the line is full (unless
  // `wait` is false). Returns false (and marks the line gone) when the other
  // side has left or took nothing for the stall limit; returns false,
  // dropping the rest, when termination is requested while it waits; returns
  // false with the rest queued again when the operator has a key waiting
  // (or when it may not wait).
  bool WriteWire(std::string_view wire, bool wait = true);
  // Writes what Transmit queued (see WriteWire).
  bool SendQueued(bool wait = true);
  // A line paced by RoomWaitMs that a write lately waited for, by its clock,
  // longer than a millisecond.
  bool RunsAhead() const;
  // Whether the line is gone, marking it so when it took nothing for the
  // stall limit.
  bool StallExpired();
  void DropQueued() {
    queued_.clear();
    stalled_since_ = -1;  // nothing waits for the line any more
  }
  // Reads whatever is waiting, without blocking.
  void Pull();
  // A hang-up or error is signalled on the descriptors right now (or, with
  // no write since a wait that saw none, was not then).
  bool HangUpSignalled();
  // Closes what this line owns and marks it gone.
  void CloseLine();

  int in_ = -1;
  int out_ = -1;          // the same as in_ for sockets and ttys
  bool socket_ = false;   // in_ == out_ is a socket: recv/send
  bool gone_ = false;     // the caller has left (carrier lost)
  int64_t stall_limit_ms_ = kStalledLineMs;
  std::function<void()> blocked_hook_;
  Keyboard* operator_keys_ = nullptr;
  // Since when the line has taken no byte while bytes wait for it; -1 while
  // it takes what it is given. Kept across writes, so the stall limit
  // counts from the first byte it refused.
  int64_t stalled_since_ = -1;
  // Whether a full line is written again by RoomWaitMs's clock (a line
  // with no low-water mark of its own, a pty) rather than at its first room.
  bool pace_by_room_ = false;
  // Since when, and until when last, writes found the line full; and what
  // it took meanwhile: the pace it drains at.
  int64_t behind_since_us_ = -1;
  int64_t behind_last_us_ = -1;
  std::size_t taken_while_behind_ = 0;
  // When a write last waited longer than a millisecond by that clock: the
  // line drains slowly enough for long output to run ahead of it.
  int64_t slow_room_wait_us_ = -1;
  std::string queued_;  // wire bytes not yet written
  int in_flags_ = -1;   // in_'s file status flags, looked up on the first read
  bool up_at_wait_ = false;  // the last wait saw no hang-up, and nothing was written since
  std::string init_problem_;

 private:
  std::string rx_;
  std::size_t rx_pos_ = 0;
};

}  // namespace parlance
