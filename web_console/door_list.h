// The running doors as the page's list shows them, sent as JSON: for each
// door its node, its socket's name in the console folder (what the page
// names to open it), the caller, what the door is doing, and the viewers;
// and the doors this server cannot read, with why.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "console_protocol/console_protocol.h"
#include "web_console/usage_pages.h"

namespace parlance::web {

struct ListedDoor {
  std::string name;  // "0/node0.sock": the folder's number, the socket's name
  StatusLine status;
};

// A door that answered in another console protocol version than ours: it
// is listed so, and cannot be opened.
struct OtherVersionDoor {
  std::string name;     // as ListedDoor's
  std::string version;  // the door's, printable (VersionText)
};

// What is said of such a door: "speaks console protocol version 2, this
// server version 1".
std::string OtherVersionNote(std::string_view door_version);

// {"readOnly":false,"doors":[{"node":"0","door":"0/node0.sock","user":"..",
// "activity":"..","viewers":0}],"otherVersions":[{"door":"0/node1.sock",
// "version":"2","note":".."}],"pages":[{"when":"..","who":"..","reason":"..",
// "outcome":"..","missed":true}]}; CP437 text as UTF-8, escaped. The pages
// as given, newest first.
std::string DoorListJson(const std::vector<ListedDoor>& doors, bool read_only,
                         const std::vector<PastPage>& pages = {},
                         const std::vector<OtherVersionDoor>& other_versions = {});

}  // namespace parlance::web
