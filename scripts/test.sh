#!/usr/bin/env bash
# Builds and runs every test twice: a normal build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer; then a short fuzz run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$top/scripts/build.sh" "$top/build"
(cd "$top/build" && ctest --output-on-failure -j "$jobs")
"$top/scripts/build.sh" "$top/build-asan" -DPARLANCE_SANITIZE=ON
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")
if [ -n "$(ls "$top"/tests/fuzz/*.cpp 2>/dev/null)" ]; then
  "$top/scripts/build.sh" "$top/build-fuzz" -DPARLANCE_FUZZ=ON -DPARLANCE_TESTS=OFF \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
  for f in "$top"/build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    echo "fuzzing $(basename "$f") for ${FUZZ_SECONDS:-30}s"
    "$f" -max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=0 >"$top/build-fuzz/$(basename "$f").log" 2>&1 \
      || { tail -50 "$top/build-fuzz/$(basename "$f").log"; exit 1; }
  done
fi
