// The pages a usage log tells of, for the page's list of recent and missed
// pages: who paged, when, the reason, and how the page ended. Pure: it
// reads text, the caller of it reads the file.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace parlance::web {

struct PastPage {
  std::string when;    // "03-Jan-27 16:05", as the log stamps it
  std::string who;     // the caller last seen entering, CP437
  std::string reason;  // CP437; empty when none was asked
  std::string outcome;  // "answered", "not answered", "refused", "given up", "paging"
  bool missed = false;  // it ended without the sysop answering
};

// A log stamp ("03-Jan-27 16:05") as text that sorts as the times do
// ("27-01-03 16:05"); empty for anything else.
std::string StampKey(std::string_view when);

// The pages in a usage log's text (its tail, perhaps cut mid-line), oldest
// first. Lines the log holds of other things are passed over.
std::vector<PastPage> PagesInUsageLog(std::string_view log);

}  // namespace parlance::web
