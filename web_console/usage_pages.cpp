// Reading pages out of a usage log's lines ("DD-Mon-YY HH:MM  text").
#include "web_console/usage_pages.h"

namespace parlance::web {
namespace {

// Rebuilds the pages from a usage log in one pass, carrying two things from line to line: the
// caller last seen entering, and whether the newest page is still open. A page line adds an entry,
// and later lines fill in its reason and outcome until an ending, an exit or a new caller closes
// it. StampKey stands apart and turns a stamp into a sortable key.
struct Ending {
  std::string_view line, outcome;
  bool missed;
};
constexpr Ending kEndings[] = {
    {"SysOp Chatted With User", "answered", false},
    {"SysOp Did Not Answer Page", "not answered", true},
    {"SysOp Aborted Page", "refused", true},
    {"User Aborted Page", "given up", true},
};

}  // namespace

std::string StampKey(std::string_view when) {
  constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  if (when.size() != 15) return {};
  const std::size_t m = kMonths.find(when.substr(3, 3));
  // A match must start on a multiple of three: "Feb" is found at 3 and gives month 2, while "anF"
  // at 1 is refused.
  if (m == std::string_view::npos || m % 3 != 0) return {};
  const int month = int(m / 3) + 1;
  return std::string(when.substr(7, 2)) + "-" + char('0' + month / 10) + char('0' + month % 10) + "-" +
         std::string(when.substr(0, 2)) + std::string(when.substr(9));
}

std::vector<PastPage> PagesInUsageLog(std::string_view log) {
  std::vector<PastPage> pages;
  std::string who;
  // True only once a page has been added, which is what lets the branches below use pages.back().
  bool open = false;  // the last page has not ended yet
  while (!log.empty()) {
    const std::size_t eol = log.find('\n');
    std::string_view line = log.substr(0, eol);
    log.remove_prefix(eol == std::string_view::npos ? log.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // "03-Jan-27 16:05  text": the stamp, two blanks, the entry.
    if (line.size() < 17 || line[2] != '-' || line[6] != '-' || line[12] != ':' || line.substr(15, 2) != "  ")
      continue;
    const std::string_view when = line.substr(0, 15), text = line.substr(17);
    if (text.ends_with(" Has Entered Parlance")) {
      who = std::string(text.substr(0, text.size() - 21));
      open = false;
    } else if (text == "User Paged System Operator For Chat") {
      pages.push_back({std::string(when), who, "", "paging", false});
      open = true;
    } else if (text.starts_with("Reason: ") && open && pages.back().reason.empty()) {
      pages.back().reason = std::string(text.substr(8));
    } else if (text.ends_with(" Has Exited Parlance")) {
      if (open && pages.back().outcome == "paging") {
        pages.back().outcome = "given up";  // the caller left while it rang
        pages.back().missed = true;
      }
      open = false;
    } else {
      for (const Ending& e : kEndings) {
        // Endings with no open page are ignored, as when the log's tail begins after the page
        // line.
        if (text != e.line || !open) continue;
        pages.back().outcome = std::string(e.outcome);
        pages.back().missed = e.missed;
        open = false;
      }
    }
  }
  return pages;
}

}  // namespace parlance::web
