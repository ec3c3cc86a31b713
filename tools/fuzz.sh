#!/usr/bin/env bash
# Fuzzes every parser of outside input for a bounded time in all, shared between the targets:
#   tools/fuzz.sh [SECONDS, default 60] [BUILD_DIR, default build/asan]
# The libFuzzer programs are built in the sanitizer tree (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer; configured here when it is not yet). Each target starts from its
# committed seeds in fuzz/corpus/<target>/; what it finds beyond them stays in
# BUILD_DIR/fuzz-corpus/<target>/, crashes land in BUILD_DIR/fuzz-artifacts/, each run's full
# output in BUILD_DIR/fuzz-logs/<target>.log. Prints one line per target; exits non-zero when a
# target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build="${2:-build/asan}"
targets=(fuzz_receive fuzz_tcpframes fuzz_language fuzz_skinini fuzz_settings fuzz_transfer)
each=$((seconds / ${#targets[@]}))
[ "$each" -ge 5 ] || each=5

# A configured tree must be a clang one; the default tree of older versions of the test
# command (gcc) is replaced, any other is left to its owner.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
    if [ "$build" != build/asan ]; then
        echo "fuzz.sh: $build is not a clang tree; give an empty folder or a sanitizer tree" >&2
        exit 1
    fi
    rm -rf "$build"
fi
if ! grep -q '^MX_BUILD_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -C tools/sanitizer-tree.cmake -S . -B "$build" -G Ninja "${launcher[@]}" >/dev/null
fi
if ! output=$(cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" 2>&1); then
    echo "$output" | tail -60
    exit 1
fi
mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
failed=0
for target in "${targets[@]}"; do
    mkdir -p "$build/fuzz-corpus/$target"
    log="$build/fuzz-logs/$target.log"
    if QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/$target" \
        -max_total_time="$each" -max_len=4096 -dict=fuzz/dictionary.txt \
        -artifact_prefix="$build/fuzz-artifacts/$target-" -print_final_stats=1 \
        "$build/fuzz-corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "$target: ${runs:-?} inputs in ${each}s, no fault"
    else
        echo "$target: FAULT (last lines of $log; the input is in $build/fuzz-artifacts/)"
        tail -40 "$log"
        failed=1
    fi
done
exit $failed
