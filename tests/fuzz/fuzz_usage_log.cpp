// Fuzzes reading pages out of a usage log, a file any node may have left
// half-written: every page read has a stamp of the log's shape, one of the
// known outcomes, and is missed exactly when it ended unanswered.
#include <cstdint>
#include <string_view>

#include "web_console/usage_pages.h"

#define FUZZ_TARGET_NAME "fuzz_usage_log"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace parlance::web;
  for (const PastPage& p : PagesInUsageLog(std::string_view(reinterpret_cast<const char*>(data), size))) {
    Check(p.when.size() == 15 && p.when[2] == '-' && p.when[12] == ':', "a page without a stamp");
    const bool known = p.outcome == "answered" || p.outcome == "paging" || p.outcome == "not answered" ||
                       p.outcome == "refused" || p.outcome == "given up";
    Check(known, "an outcome of no known kind");
    Check(p.missed == (p.outcome != "answered" && p.outcome != "paging"), "missed is not what the outcome says");
    (void)StampKey(p.when);
  }
  return 0;
}
