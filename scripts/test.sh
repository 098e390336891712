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
  # Each target grows its own corpus under build-fuzz from the seeds in
  # tests/fuzz/corpus/<target> (read only), and leaves any crash file in
  # build-fuzz/crashes/<target>/. Paths are absolute: a target may change
  # its working folder.
  for f in "$top"/build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus="$top/build-fuzz/corpus/$name"
    crashes="$top/build-fuzz/crashes/$name"
    mkdir -p "$corpus" "$crashes"
    seeds=()
    [ -d "$top/tests/fuzz/corpus/$name" ] && seeds=("$top/tests/fuzz/corpus/$name")
    echo "fuzzing $name for ${FUZZ_SECONDS:-30}s"
    "$f" -max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=0 -artifact_prefix="$crashes/" \
      "$corpus" "${seeds[@]}" >"$top/build-fuzz/$name.log" 2>&1 \
      || { tail -50 "$top/build-fuzz/$name.log"; exit 1; }
  done
fi
