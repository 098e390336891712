#!/usr/bin/env bash
# Installs what building the door and parlance-console needs, only the
# Debian packages missing, then the web page's npm packages from its
# committed package-lock.json (xterm.js, built into parlance-console).
#   scripts/install-deps.sh          the door and the console
#   scripts/install-deps.sh --tests  and what the tests need: GoogleTest,
#     libvterm and xterm.js headless (callers' terminals), chromium with
#     puppeteer-core (the browser tests; it downloads no browser), clang
#     (the fuzzers), sox, tmux, telnet, man, openssl, lintian
# As root it installs; otherwise through sudo, or without sudo it prints the
# line to run as root and exits 1.
set -euo pipefail
tests=0
case "${1:-}" in
  "") ;;
  --tests) tests=1 ;;
  *) echo "usage: scripts/install-deps.sh [--tests]" >&2; exit 2 ;;
esac
packages=(g++ cmake ninja-build pkg-config libncurses-dev libwebsockets-dev libssl-dev nodejs dpkg-dev file)
if ((tests)); then
  packages+=(libgtest-dev libgmock-dev libvterm-dev clang telnet sox man-db tmux chromium openssl
             lintian)
fi
# Debian's npm, unless the node already installed brought its own (a
# nodejs package from elsewhere that includes npm conflicts with it).
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "install-deps.sh: these packages are missing; as root, run:" >&2
      echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
fi

top=$(cd "$(dirname "$0")/.." && pwd)
# The page's own packages alone, unless the tests' are wanted or already
# there (npm ci starts node_modules anew: a first run must not take away
# what the tests installed).
if ((tests)); then
  (cd "$top/tests/e2e/xterm" && npm ci --no-audit --no-fund)
fi
if ((tests)) || [ -d "$top/web/node_modules/puppeteer-core" ]; then
  (cd "$top/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
else
  (cd "$top/web" && npm ci --omit=dev --no-audit --no-fund)
fi
