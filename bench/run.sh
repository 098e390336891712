#!/usr/bin/env bash
# Runs the output benchmark against one build of the door, by hand (root):
#   bench/run.sh [path-to-parlance-binary] [bench.py options...]
# The binary defaults to ./build/parlance (else this checkout's build/).
# Options pass to bench/bench.py, e.g. --repeat 1 or --cases tcp,echo; see
# python3 bench/bench.py --help.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  door=$1
  shift
elif [ -x ./build/parlance ]; then
  door=./build/parlance
else
  door=$here/../build/parlance  # run from elsewhere: this checkout's build
fi
[ -x "$door" ] || { echo "run.sh: no door binary at $door" >&2; exit 2; }
door=$(cd "$(dirname "$door")" && pwd)/$(basename "$door")
[ "$(id -u)" = 0 ] || { echo "run.sh: needs root (network namespaces, raw sockets)" >&2; exit 2; }

# The reference sender, the offload switch, a C compiler, libvterm (the
# screen rows' reference) and strace (the system-call row), from Debian.
need=()
command -v socat >/dev/null || need+=(socat)
command -v ethtool >/dev/null || need+=(ethtool)
command -v cc >/dev/null || need+=(gcc)
command -v ip >/dev/null || need+=(iproute2)
command -v strace >/dev/null || need+=(strace)
[ -f /usr/include/vterm.h ] || need+=(libvterm-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "run.sh: installing ${need[*]}" >&2
  apt-get update -qq >/dev/null || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null ||
    echo "run.sh: could not install all of ${need[*]}" >&2
fi
command -v ethtool >/dev/null || { echo "run.sh: ethtool is needed for the TCP line" >&2; exit 2; }

tmp=$(mktemp -d /tmp/plbench-bin.XXXXXX)
cleanup() {
  # bench.py tidies up after itself; this catches what a kill -9 of it leaves.
  ip netns del plbench-door 2>/dev/null || true
  ip netns del plbench-caller 2>/dev/null || true
  ip link del plb-door 2>/dev/null || true
  ip link del plb-caller 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

cc -O2 -Wall -o "$tmp/relay" "$here/relay.c"
cc -O2 -Wall -o "$tmp/echo" "$here/echo.c"
cc -O2 -Wall -o "$tmp/greeting" "$here/greeting.c"
cc -O2 -Wall -o "$tmp/vterm_parse" "$here/vterm_parse.c" -lvterm

# In the background so that a signal to this script reaches the bench, which
# then ends its processes and removes its namespaces before it goes.
set +e
python3 "$here/bench.py" --door "$door" --relay "$tmp/relay" --echo "$tmp/echo" --greeting "$tmp/greeting" \
  --vterm-parse "$tmp/vterm_parse" "$@" &
bench=$!
trap 'kill -TERM "$bench" 2>/dev/null' INT TERM HUP
while :; do
  wait "$bench"
  rc=$?
  kill -0 "$bench" 2>/dev/null || break
done
# Then the operator's screen beside the caller, and the viewers beside tmux
# (bench/screen_bench.py, no root of its own): a table of its own.
if [ "$rc" = 0 ] && [ -z "${PARLANCE_BENCH_NO_SCREEN:-}" ]; then
  command -v tmux >/dev/null || echo "run.sh: tmux is not installed; its rows stay empty" >&2
  python3 "$here/screen_bench.py" --door "$door"
  rc=$?
fi
exit "$rc"
