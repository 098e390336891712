// The caller's line: the nine operations a FOSSIL driver gave the door, over a
// serial device, a socket, a telnet connection or standard input/output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace parlance {

class Keyboard;

class Port {
 public:
  virtual ~Port() = default;
  virtual bool Init() = 0;                  // false: no usable line ("no driver")
  // Why the last Init failed, as the operator is told it: the system's
  // reason, with the address it concerned when the setting named a host
  // ("127.0.0.1:2323: Address already in use"); empty when nothing is known.
  virtual std::string InitProblem() const { return {}; }
  virtual void Deinit() = 0;
  virtual void SetBaud(uint16_t baud) = 0;
  // Queues bytes for the line, as a FOSSIL's output buffer did: they go out
  // at the next FlushOutput, or at once when the queue is full.
  virtual void Transmit(std::string_view bytes) = 0;
  virtual bool CharReady() = 0;
  virtual uint8_t Receive() = 0;            // only after CharReady()
  // True when bytes already read from Fd() are waiting (what poll() cannot
  // see); reads nothing.
  virtual bool Buffered() { return CharReady(); }
  virtual bool Carrier() = 0;
  virtual void SetDtr(bool raise) = 0;
  // Sends what is queued; returns once the line took it (a serial line:
  // once it has left at line speed).
  virtual void FlushOutput() = 0;
  // The end of one run of long output, with more to come: as FlushOutput,
  // except that a line which is behind may keep the run queued until much
  // has gathered (the next wait or FlushOutput sends it all the same).
  virtual void FlushRun() { FlushOutput(); }
  // True while long output runs ahead of a line that drains it slowly (a
  // pty whose reader takes a little at a time): what the door draws then
  // is well ahead of what the caller has seen.
  virtual bool Behind() const { return false; }
  virtual void PurgeOutput() = 0;           // drops what is still queued
  // Descriptor to poll for input or hang-up; -1 when there is none.
  virtual int Fd() const = 0;
  // True when losing the carrier is not signalled on Fd(), so waits must
  // wake up now and then to look at it.
  virtual bool NeedsCarrierPolling() const = 0;
  // Told after a wait's poll looked at Fd() whether it saw a hang-up there.
  // Until the door next writes to the line, Carrier() may answer from what
  // the poll saw rather than ask again: a hang-up after it shows in the
  // next read, the next write or the next wait.
  virtual void NoteWaitSaw(bool hang_up) { (void)hang_up; }
  // False when dropping DTR ends the line at once (a socket, a
  // pseudo-terminal): there is no modem to give time to notice.
  virtual bool HasDtr() const { return true; }
  // About what the line carries in 20 ms at its speed: long output goes out
  // in runs of this size, with the keys looked at between them. 0 when the
  // line's speed sets no such limit (sockets, pipes, pseudo-terminals).
  virtual std::size_t RunBytes() const { return 0; }
  // Called before a write blocks because the line is full, so the door can
  // show the operator what it has drawn while the caller's line catches up.
  virtual void SetBlockedWriteHook(std::function<void()> hook) { (void)hook; }
  // The operator's side, served while a write waits for room on a full
  // line: what arrives on its descriptor is looked at (KeyPressed serves the
  // console's sockets too), and a key waiting ends the write with the rest
  // still queued, so a caller who stops reading never stops the operator.
  virtual void SetOperatorKeyboard(Keyboard* keyboard) { (void)keyboard; }
  // Sends what the line takes now, without waiting for room.
  virtual void SendPending() { FlushOutput(); }
  // While queued bytes wait for a line that takes none: the descriptor to
  // wait on for room (POLLOUT), and how long the line may go on taking
  // nothing before it counts as lost. -1 when nothing waits.
  virtual int PendingOutputFd() const { return -1; }
  virtual int StallLeftMs() const { return -1; }
};

// Opens the port behind a FOSSIL port number (0 is COM1).
class PortFactory {
 public:
  virtual ~PortFactory() = default;
  virtual std::unique_ptr<Port> Open(uint16_t port_number) = 0;
  // The same when a drop file named the line (a PARLANCE_COM<n> form, empty
  // for none): the operator's own setting for the port still comes first.
  virtual std::unique_ptr<Port> OpenNamed(uint16_t port_number, std::string_view named_line) {
    (void)named_line;
    return Open(port_number);
  }
  // Why the last OpenNamed gave no line when the descriptor a drop file
  // handed over is at fault ("handle 7, which is not an open socket");
  // empty otherwise.
  virtual std::string NamedLineProblem() const { return {}; }
  // Why the last OpenNamed gave no line when the operator's own setting is
  // at fault ("descriptor 9 was not open when the door started"); empty
  // otherwise.
  virtual std::string OpenProblem() const { return {}; }
  // The line OpenNamed takes for the port as the operator set it up
  // ("PARLANCE_COM1=listen:0.0.0.0:2323"), for what is said when it fails.
  virtual std::string LineShown(uint16_t port_number, std::string_view named_line) const {
    (void)named_line;
    return "port " + std::to_string(unsigned(port_number) + 1);
  }
  // The line the door's command line names (--line=SPEC, a PARLANCE_COM<n>
  // form): it stands for PARLANCE_COM<n> of whichever port the run opens,
  // and wins over it. Told before the run's first line of text, so that an
  // operator's console on that line moves off it first. Returns why the
  // form is no line, empty when it is one.
  virtual std::string NameLine(std::string_view line) {
    (void)line;
    return {};
  }
  // What names the port's line ahead of a drop file, as the operator may be
  // shown it ("--line=stdio", "PARLANCE_COM1=fd:3"); empty when nothing does.
  virtual std::string LineSetFor(uint16_t port_number) const {
    (void)port_number;
    return {};
  }
};

// A port with nothing behind it: used before FossilInit and in local mode.
class NullPort final : public Port {
 public:
  bool Init() override { return false; }
  void Deinit() override {}
  void SetBaud(uint16_t) override {}
  void Transmit(std::string_view) override {}
  bool CharReady() override { return false; }
  uint8_t Receive() override { return 0; }
  bool Carrier() override { return false; }
  void SetDtr(bool) override {}
  void FlushOutput() override {}
  void PurgeOutput() override {}
  int Fd() const override { return -1; }
  bool NeedsCarrierPolling() const override { return false; }
  bool HasDtr() const override { return false; }
};

}  // namespace parlance
