#!/usr/bin/env bash
# cmake --install puts both programs, their manual pages (compressed), the
# samples and the documents in place; both programs and both pages give the
# project's version; man renders each page, every section there, without a
# warning. check_install.sh BUILD VERSION
set -euo pipefail
build=$1 version=$2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
cmake --install "$build" --prefix "$dest/usr" >/dev/null
for f in share/parlance/PAGE.RA share/parlance/PARLANCE.CFG share/doc/parlance/README.md \
         share/doc/parlance/copyright share/doc/parlance/changelog.Debian.gz; do
  [ -s "$dest/usr/$f" ] || { echo "$f not installed"; exit 1; }
done
for program in parlance parlance-console; do
  [ -x "$dest/usr/bin/$program" ] || { echo "bin/$program not installed"; exit 1; }
  got=$("$dest/usr/bin/$program" --version)
  [ "$got" = "$program $version" ] || { echo "$program --version: \"$got\", not $version"; exit 1; }
  page=$(find "$dest/usr" -path "*/man1/$program.1.gz")
  [ -n "$page" ] || { echo "$program.1.gz not installed"; exit 1; }
  zcat "$page" | head -1 | grep -qF "\"Parlance $version\"" \
    || { echo "$program.1: $(zcat "$page" | head -1), not version $version"; exit 1; }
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
echo "installed and rendered: parlance.1, parlance-console.1 (version $version)"
