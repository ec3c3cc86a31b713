#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a bounded time: tools/fuzz.sh [seconds, default 60]. Crashes land in
# build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DMX_BUILD_APPS=OFF -DMX_BUILD_TESTS=ON -DMX_BUILD_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target fuzz_receive
mkdir -p build/fuzz/corpus build/fuzz/artifacts
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 build/fuzz/fuzz/fuzz_receive \
    -max_total_time="$seconds" -max_len=2048 -dict=fuzz/dictionary.txt \
    -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1 build/fuzz/corpus
