// The running doors as the page's list shows them, sent as JSON: for each
// door its node, its socket's name in the console folder (what the page
// names to open it), the caller, what the door is doing, and the viewers.
#pragma once
#include <string>
#include <vector>

#include "console_protocol/console_protocol.h"
#include "web_console/usage_pages.h"

namespace parlance::web {

struct ListedDoor {
  std::string name;  // "0/node0.sock": the folder's number, the socket's name
  StatusLine status;
};

// {"readOnly":false,"doors":[{"node":"0","door":"0/node0.sock","user":"..",
// "activity":"..","viewers":0}],"pages":[{"when":"..","who":"..","reason":"..",
// "outcome":"..","missed":true}]}; CP437 text as UTF-8, escaped. The pages
// as given, newest first.
std::string DoorListJson(const std::vector<ListedDoor>& doors, bool read_only,
                         const std::vector<PastPage>& pages = {});

}  // namespace parlance::web
