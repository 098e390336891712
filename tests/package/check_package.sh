#!/usr/bin/env bash
# The Debian package as a packager builds it (scripts/package.sh: Release,
# no tests, warnings as errors here to hold the build warning-clean): lintian
# finds no error in it; its version is the programs' --version; it holds
# exactly the files a sysop needs; the programs in it are stripped, with
# their debug information in -dbgsym; unpacked into a scratch root, both
# programs run from there, and the web console's unit starts a command
# parlance-console takes. Then a build without the web console from a copy
# of the sources without any node_modules, needing neither npm nor
# libwebsockets. check_package.sh SOURCE WORK VERSION
set -euo pipefail
src=$1 work=$2 version=$3
jobs=${PARLANCE_JOBS:-4}
fail() { echo "FAIL: $*"; exit 1; }
# grep -q on a captured output: a pipe into it would kill its writer early.
has() { grep -qF -- "$2" <<<"$1"; }
for tool in lintian dpkg-shlibdeps file; do
  command -v $tool >/dev/null || fail "$tool is not installed (scripts/install-deps.sh --tests)"
done
rm -rf "$work"
mkdir -p "$work"

PARLANCE_JOBS=$jobs "$src/scripts/package.sh" "$work/release" -DPARLANCE_WERROR=ON >"$work/build.log" 2>&1 \
  || { tail -40 "$work/build.log"; fail "the Release build or cpack failed"; }
if grep -q "warning:" "$work/build.log"; then grep -B2 -A6 "warning:" "$work/build.log" | head -40; fail "warnings"; fi
deb=$(ls "$work"/release/parlance_*.deb)
ddeb=$(ls "$work"/release/parlance-dbgsym_*.ddeb) || fail "no -dbgsym package"

# lintian exits non-zero on an error; its warnings are shown.
lintian --fail-on error "$deb" 2>/dev/null || fail "lintian found errors in $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
[ -n "$(dpkg-deb -f "$deb" Description | sed 1d)" ] || fail "no extended description"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libncursesw6 libwebsockets libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "Depends has no $lib: $depends"
done

expected="usr/bin/parlance
usr/bin/parlance-console
usr/lib/systemd/system/parlance-console-web@.service
usr/share/doc/parlance/README.md
usr/share/doc/parlance/changelog.Debian.gz
usr/share/doc/parlance/copyright
usr/share/man/man1/parlance-console.1.gz
usr/share/man/man1/parlance.1.gz
usr/share/parlance/PAGE.RA
usr/share/parlance/PARLANCE.CFG"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)
[ "$files" = "$expected" ] || { diff <(echo "$expected") <(echo "$files") || true; fail "the package's files"; }

root="$work/root"
dpkg -x "$deb" "$root"
for program in parlance parlance-console; do
  bin="$root/usr/bin/$program"
  out=$("$bin" --version) || fail "$program --version failed"
  [ "$out" = "$program $version" ] || fail "$program --version says \"$out\""
  "$bin" --help >"$work/help" || fail "$program --help failed"
  grep -qi "usage" "$work/help" || fail "$program --help shows no usage"
  has "$(readelf -S "$bin")" ".debug_info" && fail "$program is not stripped"
  id=$(readelf -n "$bin" | sed -n 's/.*Build ID: \(..\)\(.*\)/\1\/\2/p')
  [ -n "$id" ] || fail "$program has no build id"
  has "$(dpkg-deb -c "$ddeb")" "usr/lib/debug/.build-id/$id.debug" || fail "$program's debug information"
done
# The page is built into the console: its own files, and xterm.js.
grep -qF "$(head -c 60 "$src/web/app.js")" "$root/usr/bin/parlance-console" || fail "the web page is not built in"
grep -qF "xterm" "$root/usr/bin/parlance-console" || fail "xterm.js is not built in"
# The unit's command line is one parlance-console takes, reading the token
# file it names (here one others may read, which it refuses before it
# listens).
unit="$root/usr/lib/systemd/system/parlance-console-web@.service"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
# What it prints on standard output carries the token: never to the journal.
grep -qx "StandardOutput=null" "$unit" || fail "the unit sends the token's line to the journal"
mkdir -p "$work/state/bbs"
echo "0123456789abcdef0123456789abcdef" >"$work/state/bbs/web-token"
chmod 0644 "$work/state/bbs/web-token"
command=$(sed -e "s|/usr/bin/|$root/usr/bin/|" -e "s|/var/lib/parlance/%i|$work/state/bbs|" <<<"$exec_start")
set +e
$command >/dev/null 2>"$work/unit.err"
code=$?
set -e
[ $code -eq 1 ] && has "$(cat "$work/unit.err")" "$work/state/bbs/web-token is open to other users" \
  || fail "the unit's command ($exec_start) exits $code: $(cat "$work/unit.err")"
# The system's curses, not a copy inside the door.
has "$(ldd "$root/usr/bin/parlance")" "libncursesw.so" || fail "parlance does not link the system's ncurses"

# Without the web console: from the sources alone, without node_modules.
copy="$work/source"
mkdir -p "$copy"
(cd "$src" && { git ls-files -co --exclude-standard 2>/dev/null || true; } | while read -r f; do
  [ -f "$f" ] && printf '%s\0' "$f"; done | tar --null -T - -cf -) | tar -xf - -C "$copy"
[ -f "$copy/CMakeLists.txt" ] || fail "could not copy the sources"
[ -n "$(find "$copy" -name node_modules -prune)" ] && fail "the copy has node_modules"
cmake -S "$copy" -B "$work/noweb" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLANCE_TESTS=OFF \
  -DPARLANCE_WEB_CONSOLE=OFF -DPARLANCE_WERROR=ON >"$work/noweb.log" 2>&1 \
  || { tail -20 "$work/noweb.log"; fail "configuring without the web console"; }
cmake --build "$work/noweb" -j "$jobs" >>"$work/noweb.log" 2>&1 \
  || { tail -40 "$work/noweb.log"; fail "building without the web console"; }
grep -q "^LWS_" "$work/noweb/CMakeCache.txt" && fail "libwebsockets was looked for"
has "$(ldd "$work/noweb/parlance-console")" websockets && fail "parlance-console links libwebsockets"
[ "$("$work/noweb/parlance-console" --version)" = "parlance-console $version" ] || fail "--version without web"
set +e
"$work/noweb/parlance-console" web >/dev/null 2>"$work/noweb.err"
code=$?
set -e
[ $code -eq 2 ] || fail "parlance-console web without the web console exits $code"
grep -q "built without the web console" "$work/noweb.err" || fail "parlance-console web says: $(cat "$work/noweb.err")"

rm -rf "$work"
echo "package $(basename "$deb"): lintian clean, files, version $version, both programs run; built without the web console"
