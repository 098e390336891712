#!/usr/bin/env bash
# Installs what is missing, builds, and starts the door in local mode in the
# current terminal, working in ./run (PARLANCE.CFG and the logs land there).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$top/build"
mkdir -p "$top/run"
cd "$top/run"
exec "$top/build/parlance" /L "$@"
