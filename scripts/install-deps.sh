#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those
# missing, then the web console's npm packages (web/package-lock.json).
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libncurses-dev
          libgtest-dev libgmock-dev libvterm-dev clang telnet sox
          libwebsockets-dev chromium openssl)
# node and npm from Debian unless a node is there already (one from
# elsewhere brings its own npm, and Debian's npm would not go beside it).
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
# xterm.js, which the build puts into parlance-console, and puppeteer-core,
# which drives chromium in the browser tests (it downloads no browser).
(cd "$(dirname "$0")/../web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
