// State a layer above core keeps for the run (comm's line, the capture
// file), held in the door context without core knowing its type. Each layer
// declares its own record and reaches it as ctx.layers.Get<Record>(); the
// record is made on first use and lives as long as the context.
#pragma once
#include <memory>
#include <utility>
#include <vector>

namespace parlance {

class LayerStates {
 public:
  template <class T>
  T& Get() {
    for (auto& [key, slot] : slots_)
      if (key == &kKey<T>) return static_cast<Slot<T>&>(*slot).value;
    slots_.emplace_back(&kKey<T>, std::make_unique<Slot<T>>());
    return static_cast<Slot<T>&>(*slots_.back().second).value;
  }

 private:
  struct SlotBase {
    virtual ~SlotBase() = default;
  };
  template <class T>
  struct Slot : SlotBase {
    T value{};
  };
  // One address per record type: the key its slot is found by.
  template <class T>
  static constexpr char kKey = 0;

  std::vector<std::pair<const void*, std::unique_ptr<SlotBase>>> slots_;
};

}  // namespace parlance
