#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UBSan,
# and runs each for SECONDS (default 30) from its seed corpus. An input that
# crashes a target is left in build-san/crashes/: add it to the target's
# corpus folder (fuzz/corpus/TARGET/) so the tests replay it from then on.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
scripts/deps.sh
# The sanitized clang build of scripts/test.sh --sanitize: after it, nothing
# is built again.
CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DNM40_SANITIZE=ON -DNM40_BUILD_BENCH=OFF >/dev/null
targets=(fuzz_reply fuzz_receive fuzz_files fuzz_rtf fuzz_image fuzz_settings fuzz_cli fuzz_language fuzz_telnet)
cmake --build build-san --target "${targets[@]}" -- -j2
mkdir -p build-san/crashes
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
status=0
for target in "${targets[@]}"; do
    work=build-san/corpus/$target
    mkdir -p "$work"
    echo "== $target, ${seconds} s"
    if ! build-san/bin/$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix=build-san/crashes/$target- "$work" fuzz/corpus/$target 2>build-san/$target.log; then
        tail -40 build-san/$target.log
        status=1
    else
        grep -E "^#[0-9]+.*(DONE|pulse)" build-san/$target.log | tail -1 || true
    fi
done
exit $status
