// The caller's line for a UTF-8 terminal: wraps the real port, sending the
// UTF-8 form of what the door queues (bright colours with their bright
// codes) and handing out what the caller types as CP437. Everything else
// passes straight through.
#pragma once
#include <memory>

#include "platform/port.h"
#include "util/utf8_caller.h"

namespace parlance {

class Utf8Port final : public Port {
 public:
  explicit Utf8Port(std::unique_ptr<Port> line) : line_(std::move(line)) {}

  bool Init() override { return line_->Init(); }
  void Deinit() override { line_->Deinit(); }
  void SetBaud(uint16_t baud) override { line_->SetBaud(baud); }
  void Transmit(std::string_view bytes) override;
  bool CharReady() override;
  uint8_t Receive() override;
  bool Buffered() override { return taken_ < decoded_.size() || line_->Buffered(); }
  bool Carrier() override { return line_->Carrier(); }
  void SetDtr(bool raise) override { line_->SetDtr(raise); }
  void FlushOutput() override { line_->FlushOutput(); }
  void FlushRun() override { line_->FlushRun(); }
  bool Behind() const override { return line_->Behind(); }
  void PurgeOutput() override { line_->PurgeOutput(); }
  int Fd() const override { return line_->Fd(); }
  bool NeedsCarrierPolling() const override { return line_->NeedsCarrierPolling(); }
  void NoteWaitSaw(bool hang_up) override { line_->NoteWaitSaw(hang_up); }
  bool HasDtr() const override { return line_->HasDtr(); }
  // Runs stay counted in characters: one column on the caller's screen
  // whichever form it travels in.
  std::size_t RunBytes() const override { return line_->RunBytes(); }
  void SetBlockedWriteHook(std::function<void()> hook) override {
    line_->SetBlockedWriteHook(std::move(hook));
  }
  void SetOperatorKeyboard(Keyboard* keyboard) override { line_->SetOperatorKeyboard(keyboard); }
  void SendPending() override { line_->SendPending(); }
  int PendingOutputFd() const override { return line_->PendingOutputFd(); }
  int StallLeftMs() const override { return line_->StallLeftMs(); }

 private:
  std::unique_ptr<Port> line_;
  CallerUtf8Encoder encoder_;
  Utf8Decoder decoder_;
  std::string decoded_;  // CP437 bytes decoded and not yet handed out
  std::size_t taken_ = 0;
  std::string encoded_;
};

}  // namespace parlance
