#!/usr/bin/env bash
# Builds and runs the tests. With --sanitize: a separate clang build under
# AddressSanitizer and UBSan (build-san), which also holds the fuzz targets
# that scripts/fuzz.sh runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=build type=RelWithDebInfo extra=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-san type=Debug extra=(-DNM40_SANITIZE=ON -DNM40_BUILD_BENCH=OFF)
  export CC=clang CXX=clang++
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type "${extra[@]}" >/dev/null
cmake --build "$dir" -- -j2
ctest --test-dir "$dir" --output-on-failure -j2
