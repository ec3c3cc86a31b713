#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs them for a bounded time in all: tools/fuzz.sh [seconds, default 60], shared between the
# targets. Each starts from its committed seeds in fuzz/corpus/<target>/; what it finds beyond
# them stays in build/fuzz/corpus/<target>/, crashes land in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
targets=(fuzz_receive fuzz_tcpframes fuzz_language fuzz_skinini fuzz_settings fuzz_transfer)
each=$((seconds / ${#targets[@]}))
[ "$each" -ge 5 ] || each=5
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DMX_BUILD_APPS=OFF -DMX_BUILD_TESTS=ON -DMX_BUILD_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]}"
mkdir -p build/fuzz/artifacts
for target in "${targets[@]}"; do
    echo "-- $target (${each}s)"
    mkdir -p "build/fuzz/corpus/$target"
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "build/fuzz/fuzz/$target" \
        -max_total_time="$each" -max_len=4096 -dict=fuzz/dictionary.txt \
        -artifact_prefix="build/fuzz/artifacts/$target-" -print_final_stats=1 \
        "build/fuzz/corpus/$target" "fuzz/corpus/$target"
done
