#!/usr/bin/env bash
# Builds the Debian package the way a distribution builds it: a Release
# build of the two programs alone, linked to the system's libraries, then
# CPack. scripts/package.sh [DIR [cmake options...]]; DIR is build-package
# by default, and the .deb (with its -dbgsym) lands there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-package}
shift $(($# ? 1 : 0))
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLANCE_TESTS=OFF \
  -DPARLANCE_STATIC_RUNTIME=OFF "$@" >/dev/null
cmake --build "$dir" -j "${PARLANCE_JOBS:-$(nproc)}"
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/parlance_*.deb
