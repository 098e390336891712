#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those
# missing, then the npm packages from their committed package-lock.json
# files: the tests' xterm.js (a caller's terminal), and the web console's
# page (xterm.js, built into parlance-console) with puppeteer-core, which
# drives chromium in the browser tests (it downloads no browser).
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libncurses-dev
          libgtest-dev libgmock-dev libvterm-dev clang telnet sox nodejs
          man-db tmux libwebsockets-dev libssl-dev chromium openssl)
# Debian's npm, unless the node already installed brought its own (a
# nodejs package from elsewhere that includes npm conflicts with it).
command -v npm >/dev/null || packages+=(npm)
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

top=$(cd "$(dirname "$0")/.." && pwd)
(cd "$top/tests/e2e/xterm" && npm ci --no-audit --no-fund --loglevel=error)
(cd "$top/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
