#!/usr/bin/env bash
# Draws the web app's PNG icons from its SVG ones; the PNGs are committed,
# so a build needs none of this. Run it after changing an SVG in web/:
#   scripts/make-icons.sh        (rsvg-convert: Debian's librsvg2-bin)
#   icon.svg           -> icon-192.png, icon-512.png (rounded, for the list
#                         of apps and the notification)
#   icon-maskable.svg  -> icon-maskable-512.png (full bleed, the bell inside
#                         the middle 80% a launcher's mask keeps),
#                         apple-touch-icon.png (iOS rounds it itself)
#   badge.svg          -> badge-96.png (white on clear: the status bar uses
#                         its shape alone)
set -euo pipefail
command -v rsvg-convert >/dev/null || {
  echo "make-icons.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2
  exit 1
}
web=$(cd "$(dirname "$0")/../web" && pwd)
draw() { rsvg-convert -w "$2" -h "$2" -o "$web/$3" "$web/$1"; }
draw icon.svg 192 icon-192.png
draw icon.svg 512 icon-512.png
draw icon-maskable.svg 512 icon-maskable-512.png
draw icon-maskable.svg 180 apple-touch-icon.png
draw badge.svg 96 badge-96.png
