#!/usr/bin/env bash
# cmake --install puts both programs and their manual pages in place, and
# man renders each page, every section there, without a warning.
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
cmake --install "$build" --prefix "$dest/usr" >/dev/null
for program in parlance parlance-console; do
  [ -x "$dest/usr/bin/$program" ] || { echo "bin/$program not installed"; exit 1; }
  page=$(find "$dest/usr" -path "*/man1/$program.1")
  [ -n "$page" ] || { echo "$program.1 not installed"; exit 1; }
  # No sandbox: some containers refuse the system calls it sets up.
  text=$(MAN_DISABLE_SECCOMP=1 MANWIDTH=80 man --warnings -l "$page" 2>"$dest/warnings")
  if [ -s "$dest/warnings" ]; then
    echo "$program.1:"; cat "$dest/warnings"; exit 1
  fi
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || { echo "$program.1: no $section section"; exit 1; }
  done
  grep -q -- "--version" <<<"$text" || { echo "$program.1: no --version"; exit 1; }
done
echo "installed and rendered: parlance.1, parlance-console.1"
