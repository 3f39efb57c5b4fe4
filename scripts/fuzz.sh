#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UBSan,
# and runs each for SECONDS (default 30) from its seed corpus. An input that
# crashes a target is left in build-fuzz/crashes/: add it to the target's
# corpus folder (fuzz/corpus/TARGET/) so the tests replay it from then on.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNM40_FUZZ=ON -DNM40_BUILD_TESTS=OFF -DNM40_BUILD_BENCH=OFF >/dev/null
targets=(fuzz_reply fuzz_receive fuzz_files fuzz_rtf)
cmake --build build-fuzz --target "${targets[@]}" -- -j2
mkdir -p build-fuzz/crashes
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
status=0
for target in "${targets[@]}"; do
    work=build-fuzz/corpus/$target
    mkdir -p "$work"
    echo "== $target, ${seconds} s"
    if ! build-fuzz/bin/$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix=build-fuzz/crashes/$target- "$work" fuzz/corpus/$target 2>build-fuzz/$target.log; then
        tail -40 build-fuzz/$target.log
        status=1
    else
        grep -E "^#[0-9]+.*(DONE|pulse)" build-fuzz/$target.log | tail -1 || true
    fi
done
exit $status
