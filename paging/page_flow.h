// The page itself: the reason prompt, the paging text, the operator's notice
// and the page cycles with their tune, ending in one outcome.
#pragma once
#include <cstdint>

namespace parlance {

class DoorContext;

enum PageOutcome : uint8_t {
  PageNotAnswered = 0,   // cycles ran out, PageCount 0, or the carrier dropped
  PageAnswered = 1,      // C, c or F10 from the operator
  PageSysopAborted = 2,  // A or a from the operator
  PageUserAborted = 3,   // Ctrl-K or Esc
  PageCancelled = 4,     // no reason given, or the carrier dropped at the prompt
};

PageOutcome PageOperator(DoorContext& ctx);

}  // namespace parlance
