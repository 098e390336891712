#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh DIR [cmake options...]
# The project's own builds treat warnings as errors and link the door's
# runtime statically (docs/performance.md); later options override these.
set -euo pipefail
dir=$1; shift
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPARLANCE_WERROR=ON -DPARLANCE_STATIC_RUNTIME=ON "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
