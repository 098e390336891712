#!/usr/bin/env bash
# Installs what is missing, builds, and starts the door in local mode in the
# current terminal, working in ./run (PARLANCE.CFG and the logs land there,
# and the sample page tune when ./run has none).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$top/build"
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
exec "$top/build/parlance" /L "$@"
