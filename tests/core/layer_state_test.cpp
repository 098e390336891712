// The store of upper layers' records: one object per record type, kept
// between calls, freed with the store.
#include "core/layer_state.h"

#include <gtest/gtest.h>

#include <string>

namespace parlance {
namespace {

struct LineRecord {
  int bytes = 0;
};
struct FileRecord {
  std::string name;
  bool* freed = nullptr;
  ~FileRecord() {
    if (freed) *freed = true;
  }
};

TEST(LayerStates, EachRecordTypeHasOneObjectForTheStoresLife) {
  bool freed = false;
  {
    LayerStates layers;
    layers.Get<LineRecord>().bytes = 7;
    layers.Get<FileRecord>().name = "CHAT.LOG";
    layers.Get<FileRecord>().freed = &freed;
    EXPECT_EQ(layers.Get<LineRecord>().bytes, 7);
    EXPECT_EQ(layers.Get<FileRecord>().name, "CHAT.LOG");
    EXPECT_EQ(&layers.Get<LineRecord>(), &layers.Get<LineRecord>());

    LayerStates other;  // another run's context starts afresh
    EXPECT_EQ(other.Get<LineRecord>().bytes, 0);
    EXPECT_FALSE(freed);
  }
  EXPECT_TRUE(freed);
}

}  // namespace
}  // namespace parlance
