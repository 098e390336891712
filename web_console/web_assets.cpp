// The page's files, taken into the object file whole by the assembler
// (PARLANCE_WEB_DIR is the web/ folder, with xterm.js under node_modules).
#include "web_console/web_assets.h"

#include <array>

// Each PARLANCE_ASSET line has the assembler copy one file's bytes into read-only data between two
// labels, and declares both labels as char arrays so that C++ can take their addresses. Assets
// pairs each such range with a request path and a Content-Type, and FindAsset looks a path up in
// that table. Nothing is read from disk at run time, so an edited file is served only after this
// object is built again. The labels are local to the object, so the table has to stay in this
// file, and a new file needs both a macro line and an entry.
#define PARLANCE_ASSET(sym, file)                                                  \
  asm(".section .rodata\n.balign 16\n.local " #sym "\n" #sym ":\n.incbin \"" file \
      "\"\n.local " #sym "_end\n" #sym "_end:\n.byte 0\n.previous\n");             \
  extern "C" const char sym[], sym##_end[];

// PARLANCE_WEB_DIR must be a string literal: the path is made by joining adjacent literals, and
// the result is pasted into the .incbin directive.
#define PARLANCE_XTERM PARLANCE_WEB_DIR "/node_modules/@xterm"
PARLANCE_ASSET(parlance_web_index, PARLANCE_WEB_DIR "/index.html")
PARLANCE_ASSET(parlance_web_app, PARLANCE_WEB_DIR "/app.js")
PARLANCE_ASSET(parlance_web_style, PARLANCE_WEB_DIR "/style.css")
PARLANCE_ASSET(parlance_web_sw, PARLANCE_WEB_DIR "/sw.js")
PARLANCE_ASSET(parlance_web_manifest, PARLANCE_WEB_DIR "/manifest.webmanifest")
PARLANCE_ASSET(parlance_web_icon, PARLANCE_WEB_DIR "/icon.svg")
PARLANCE_ASSET(parlance_web_icon_192, PARLANCE_WEB_DIR "/icon-192.png")
PARLANCE_ASSET(parlance_web_icon_512, PARLANCE_WEB_DIR "/icon-512.png")
PARLANCE_ASSET(parlance_web_icon_maskable, PARLANCE_WEB_DIR "/icon-maskable-512.png")
PARLANCE_ASSET(parlance_web_apple_icon, PARLANCE_WEB_DIR "/apple-touch-icon.png")
PARLANCE_ASSET(parlance_web_badge, PARLANCE_WEB_DIR "/badge-96.png")
PARLANCE_ASSET(parlance_web_xterm_js, PARLANCE_XTERM "/xterm/lib/xterm.js")
PARLANCE_ASSET(parlance_web_xterm_css, PARLANCE_XTERM "/xterm/css/xterm.css")
PARLANCE_ASSET(parlance_web_fit_js, PARLANCE_XTERM "/addon-fit/lib/addon-fit.js")

namespace parlance::web {
namespace {

// The size comes from the two labels, not from a terminator, so zero bytes inside a PNG are kept.
// The zero byte the macro adds lies after the end label and is not counted.
std::string_view Between(const char* begin, const char* end) { return {begin, std::size_t(end - begin)}; }

const std::array<Asset, 16>& Assets() {
  // Built on the first call and kept until the program ends, so pointers into it stay good. The 16
  // must match the entries: more do not compile, fewer leave blank ones with an empty path.
  static const std::array<Asset, 16> assets = {{
      {"/", "text/html; charset=utf-8", Between(parlance_web_index, parlance_web_index_end)},
      {"/index.html", "text/html; charset=utf-8", Between(parlance_web_index, parlance_web_index_end)},
      {"/app.js", "text/javascript; charset=utf-8", Between(parlance_web_app, parlance_web_app_end)},
      {"/style.css", "text/css; charset=utf-8", Between(parlance_web_style, parlance_web_style_end)},
      {"/sw.js", "text/javascript; charset=utf-8", Between(parlance_web_sw, parlance_web_sw_end)},
      {"/manifest.webmanifest", "application/manifest+json",
       Between(parlance_web_manifest, parlance_web_manifest_end)},
      // The icon is the favicon too: every browser asks for /favicon.ico.
      {"/icon.svg", "image/svg+xml", Between(parlance_web_icon, parlance_web_icon_end)},
      {"/favicon.ico", "image/svg+xml", Between(parlance_web_icon, parlance_web_icon_end)},
      // Drawn from the SVGs by scripts/make-icons.sh: a phone's home screen
      // and a notification take PNG only.
      {"/icon-192.png", "image/png", Between(parlance_web_icon_192, parlance_web_icon_192_end)},
      {"/icon-512.png", "image/png", Between(parlance_web_icon_512, parlance_web_icon_512_end)},
      {"/icon-maskable-512.png", "image/png", Between(parlance_web_icon_maskable, parlance_web_icon_maskable_end)},
      {"/apple-touch-icon.png", "image/png", Between(parlance_web_apple_icon, parlance_web_apple_icon_end)},
      {"/badge-96.png", "image/png", Between(parlance_web_badge, parlance_web_badge_end)},
      {"/xterm.js", "text/javascript; charset=utf-8", Between(parlance_web_xterm_js, parlance_web_xterm_js_end)},
      {"/xterm.css", "text/css; charset=utf-8", Between(parlance_web_xterm_css, parlance_web_xterm_css_end)},
      {"/addon-fit.js", "text/javascript; charset=utf-8", Between(parlance_web_fit_js, parlance_web_fit_js_end)},
  }};
  return assets;
}

}  // namespace

const Asset* FindAsset(std::string_view path) {
  // Taken by reference, since the address of the entry itself is returned. The match is exact:
  // "/app.js?x" finds nothing.
  for (const Asset& a : Assets()) {
    if (a.path == path) return &a;
  }
  return nullptr;
}

}  // namespace parlance::web
