// `parlance-console watch`: the running doors, kept up to date; a door that
// starts paging rings the bell and stands out, and a key attaches to it.
#pragma once

namespace parlance::console {

int Watch();

}  // namespace parlance::console
