// `parlance-console watch`: the running doors, kept up to date; a door that
// starts paging rings the bell and stands out. A node's number attaches to
// that door, v and the number views it, any other key attaches to the
// paging door (or the only one).
#pragma once
#include <string>
#include <vector>

namespace parlance::console {

// Watches the doors at `sockets`, or wherever doors are looked for when it
// is empty.
int Watch(const std::vector<std::string>& sockets);

}  // namespace parlance::console
