// The PARLANCE.CFG the package ships as a sample: the door's own defaults
// with three page cycles (long enough to answer), in the current file form,
// so a change of the defaults or of the layout shows here until the sample
// is written anew.
#include "core/config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace parlance {
namespace {

TEST(SampleConfig, IsTheDefaultsWithThreePageCycles) {
  std::ifstream in(PARLANCE_SAMPLE_CONFIG, std::ios::binary);
  ASSERT_TRUE(in) << PARLANCE_SAMPLE_CONFIG;
  const std::string sample{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ConfigRecord expected;
  SetConfigDefaults(expected);
  expected.PageCount = 3;
  const ConfigBytes bytes = SerializeConfig(expected);
  EXPECT_EQ(sample, std::string(bytes.begin(), bytes.end()));
}

}  // namespace
}  // namespace parlance
