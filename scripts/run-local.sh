#!/usr/bin/env bash
# Installs what is missing, builds the door and parlance-console (no tests,
# in build-local), and starts the door in local mode in the current
# terminal, working in ./run (PARLANCE.CFG and the logs land there, and the
# sample page tune when ./run has none).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build-local" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARLANCE_TESTS=OFF \
  -DPARLANCE_WERROR=ON -DPARLANCE_STATIC_RUNTIME=ON >/dev/null
cmake --build "$top/build-local" --target parlance parlance-console
mkdir -p "$top/run"
cd "$top/run"
# A page tune that rings long enough to answer (the door finds it in any
# case); one already there is the sysop's own and stays.
shopt -s nocaseglob nullglob
tunes=([P]AGE.RA)
shopt -u nocaseglob nullglob
if ((${#tunes[@]} == 0)); then
  cp "$top/samples/PAGE.RA" PAGE.RA
fi
exec "$top/build-local/parlance" /L "$@"
