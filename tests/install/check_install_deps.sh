#!/usr/bin/env bash
# scripts/install-deps.sh against fake dpkg-query, apt-get, npm and id on a
# PATH of their own: with every package missing, as root it installs the
# door's packages (and with --tests the tests' too) and runs npm so that it
# shows its progress; as a user without sudo it installs nothing, prints the
# apt-get line to run as root and exits 1. check_install_deps.sh SOURCE
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A copy of the script beside empty npm folders, so npm's folders are the copy's.
mkdir -p "$work/top/scripts" "$work/top/web" "$work/top/tests/e2e/xterm" "$work/bin"
cp "$src/scripts/install-deps.sh" "$work/top/scripts/"
for tool in bash grep dirname cat; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done
log=$work/calls
fake() { printf '#!%s\n%s\n' "$(command -v bash)" "$2" >"$work/bin/$1"; chmod +x "$work/bin/$1"; }
fake dpkg-query 'exit 1'
fake apt-get "echo \"apt-get \$*\" >>$log"
fake npm "echo \"npm \$* in \$(pwd)\" >>$log"
fake id 'echo "${FAKE_UID:-0}"'

run() {  # run [args...]: status, output and calls of one run
  : >"$log"
  set +e
  env -i PATH="$work/bin" FAKE_UID="$uid" bash "$work/top/scripts/install-deps.sh" "$@" >"$work/out" 2>&1
  code=$?
  set -e
}
door="g++ cmake ninja-build pkg-config libncurses-dev libwebsockets-dev libssl-dev nodejs dpkg-dev file"

uid=0 run
[ $code -eq 0 ] || { cat "$work/out"; fail "as root: exit $code"; }
grep -qx "apt-get install -y -qq $door" "$log" || { cat "$log"; fail "as root: the door's packages"; }
grep -q "libgtest-dev\|chromium\|lintian" "$log" && fail "the tests' packages without --tests"
grep -qx "npm ci --omit=dev --no-audit --no-fund in $work/top/web" "$log" || { cat "$log"; fail "npm for the page"; }
grep -q "xterm" "$log" && fail "the tests' npm packages without --tests"

uid=0 run --tests
[ $code -eq 0 ] || { cat "$work/out"; fail "--tests: exit $code"; }
for p in libgtest-dev libvterm-dev clang sox tmux chromium lintian; do
  grep -q "^apt-get install .* $p\b" "$log" || { cat "$log"; fail "--tests does not install $p"; }
done
grep -qx "npm ci --no-audit --no-fund in $work/top/tests/e2e/xterm" "$log" || { cat "$log"; fail "--tests: xterm"; }
grep -qx "npm ci --no-audit --no-fund in $work/top/web" "$log" || { cat "$log"; fail "--tests: the page's npm"; }

uid=1000 run
[ $code -eq 1 ] || { cat "$work/out"; fail "a user without sudo: exit $code"; }
[ -s "$log" ] && { cat "$log"; fail "a user without sudo: it ran apt-get or npm"; }
grep -qx "  apt-get update && apt-get install -y $door" "$work/out" \
  || { cat "$work/out"; fail "a user without sudo: no apt-get line to run"; }

uid=0 run --bogus
[ $code -eq 2 ] || fail "an unknown option: exit $code"
echo "install-deps.sh: the door's packages, --tests, and a user without sudo told the line"
