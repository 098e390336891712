// The caller's keys as bursts of bytes on a fake port: terminal key
// sequences taken whole as no key, a lone Esc kept, and a byte read while
// looking handed out as the next key.
#include "comm/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/caller_line.h"
#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using namespace std::string_literals;
using testing::TestDoor;

struct KeysCase {
  const char* name;
  std::vector<std::string> bursts;  // each on the line before its keys are read
  std::string keys;                 // every key read, burst after burst
};

const std::vector<KeysCase>& KeysCases() {
  static const std::vector<KeysCase> cases = {
      {"cursor up", {"\x1b[A"}, "\0"s},
      {"ctrl-right with parameters", {"\x1b[1;5C"}, "\0"s},
      {"a function key with a tilde", {"\x1b[15~"}, "\0"s},
      {"with an intermediate byte", {"\x1b[2 q"}, "\0"s},
      {"F1 as SS3", {"\x1bOP"}, "\0"s},
      {"F1 on the Linux console", {"\x1b[[Ax"}, "\0x"s},
      {"Linux console form broken", {"\x1b[[1"}, "\0" "1"s},
      {"keys around a sequence", {"a\x1b[Bb"}, "a\0b"s},
      {"two arrows in one burst", {"\x1b[A\x1b[D"}, "\0\0"s},
      {"a lone Esc", {"\x1b"}, "\x1b"},
      {"Esc, then its sequence in a later burst", {"\x1b", "[A"}, "\x1b[A"},
      {"Esc and a letter", {"\x1bx"}, "\x1bx"},
      {"Esc and Enter", {"\x1b\r"}, "\x1b\r"},
      {"Esc, then a sequence", {"\x1b\x1b[A"}, "\x1b\0"s},
      {"cut short by the end of the burst", {"\x1b[1;", "5Cz"}, "\0" "5Cz"s},
      {"SS3 cut short", {"\x1bO"}, "\0"s},
      {"broken by Enter", {"\x1b[1\r"}, "\0\r"s},
      {"SS3 broken by a digit", {"\x1bO5"}, "\0" "5"s},
      {"a parameter after an intermediate", {"\x1b[ 1"}, "\0" "1"s},
      {"broken by Esc", {"\x1b[\x1b[A"}, "\0\0"s},
      {"too long to be a key",
       {"\x1b[" + std::string(kLongestKeySequence, '1') + "x"},
       "\0"s + std::string(2, '1') + "x"},
  };
  return cases;
}

TEST(TakeCallerKey, BurstsOfKeys) {
  for (const auto& c : KeysCases()) {
    TestDoor door;
    std::string keys;
    for (const auto& burst : c.bursts) {
      door.port->Feed(burst);
      while (FossilCharReady(door.ctx)) keys.push_back(char(TakeCallerKey(door.ctx)));
    }
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_TRUE(door.port->rx.empty()) << c.name;
    EXPECT_EQ(door.waiter.waits, 0) << c.name << ": looking behind an Esc never waits";
  }
}

}  // namespace
}  // namespace parlance
