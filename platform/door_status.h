// What the door is doing, for the operator's console outside its screen:
// `parlance-console list` shows it, and a page starting runs the sysop's
// page command. Door logic sets it; the console server reads it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parlance {

enum class Activity : uint8_t {
  kRunning,
  kAwaitingCaller,  // the caller's line is being opened (listen: waits for a caller)
  kAskingReason,
  kPaging,
  kChat,
  kEditor,
};

class DoorStatus {
 public:
  virtual ~DoorStatus() = default;
  // The run knows its node and caller: the console opens for them.
  virtual void Start(uint16_t node, std::string_view user) = 0;
  // `reason` is the page's reason (CP437), kept for kPaging.
  virtual void Set(Activity activity, std::string_view reason = {}) = 0;
  // Notes for the operator gathered since the last call (a page command
  // that could not start, a viewer dropped), each a line for the screen.
  virtual std::vector<std::string> TakeNotes() = 0;
};

// Keeps nothing: for runs without a console (and tests that do not look).
class NoDoorStatus final : public DoorStatus {
 public:
  void Start(uint16_t, std::string_view) override {}
  void Set(Activity, std::string_view = {}) override {}
  std::vector<std::string> TakeNotes() override { return {}; }
};

}  // namespace parlance
