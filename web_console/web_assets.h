// The page's own files (HTML, script, styles, the service worker, the web
// app's manifest and icons, xterm.js), built into the program so that what
// is served is what was built. They hold no data.
#pragma once
#include <string_view>

namespace parlance::web {

struct Asset {
  std::string_view path;  // as requested: "/", "/app.js", ...
  std::string_view type;  // Content-Type
  std::string_view body;
};

// The file at this request path, or nullptr when it is none of the page's.
const Asset* FindAsset(std::string_view path);

}  // namespace parlance::web
