// The caller on standard input and output, as Linux BBS packages run native
// doors: a terminal (usually a pty) or a pair of pipes, without telnet.
#pragma once
#include <functional>
#include <memory>

#include "platform/port.h"

namespace parlance {

class StdioPort final : public Port {
 public:
  // on_opened runs once the line is in use, so the operator's console can
  // move off standard input and output.
  explicit StdioPort(std::function<void()> on_opened, int in_fd = 0, int out_fd = 1);

  bool Init() override;
  std::string InitProblem() const override { return problem_; }
  void Deinit() override { if (line_) line_->Deinit(); }
  void SetBaud(uint16_t baud) override { if (line_) line_->SetBaud(baud); }
  void Transmit(std::string_view bytes) override { if (line_) line_->Transmit(bytes); }
  bool CharReady() override { return line_ && line_->CharReady(); }
  bool Buffered() override { return line_ && line_->Buffered(); }
  uint8_t Receive() override { return line_ ? line_->Receive() : 0; }
  bool Carrier() override { return line_ && line_->Carrier(); }
  void SetDtr(bool raise) override { if (line_) line_->SetDtr(raise); }
  void FlushOutput() override { if (line_) line_->FlushOutput(); }
  void FlushRun() override { if (line_) line_->FlushRun(); }
  bool Behind() const override { return line_ && line_->Behind(); }
  void PurgeOutput() override { if (line_) line_->PurgeOutput(); }
  int Fd() const override { return line_ ? line_->Fd() : -1; }
  bool NeedsCarrierPolling() const override { return line_ && line_->NeedsCarrierPolling(); }
  void NoteWaitSaw(bool hang_up) override { if (line_) line_->NoteWaitSaw(hang_up); }
  bool HasDtr() const override { return line_ && line_->HasDtr(); }
  std::size_t RunBytes() const override { return line_ ? line_->RunBytes() : 0; }
  void SetBlockedWriteHook(std::function<void()> hook) override {
    hook_ = hook;
    if (line_) line_->SetBlockedWriteHook(std::move(hook));
  }
  void SetOperatorKeyboard(Keyboard* keyboard) override {
    keyboard_ = keyboard;
    if (line_) line_->SetOperatorKeyboard(keyboard);
  }
  void SendPending() override { if (line_) line_->SendPending(); }
  int PendingOutputFd() const override { return line_ ? line_->PendingOutputFd() : -1; }
  int StallLeftMs() const override { return line_ ? line_->StallLeftMs() : -1; }

 private:
  std::function<void()> on_opened_;
  int in_fd_, out_fd_;
  std::unique_ptr<Port> line_;
  std::function<void()> hook_;
  Keyboard* keyboard_ = nullptr;
  std::string problem_;
};

}  // namespace parlance
