#!/usr/bin/env bash
# Installs the dependencies, then builds and runs every test twice: a normal build, and a build
# with AddressSanitizer and UndefinedBehaviorSanitizer; builds, checks and installs the Debian
# package from the first. Then fuzzes every parser of outside input for a bounded time. Tests in
# network namespaces need root; elsewhere they fail with a clear message.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)

echo "== build (release with tests)"
cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_BUILD_BENCH=ON >/dev/null
cmake --build build/ci -j "$jobs"
echo "== tests"
(cd build/ci && ctest --output-on-failure -j "$jobs")

echo "== Debian package: build, lintian, install, installed copy in the test LAN"
tools/check-package.sh build/ci

echo "== build (address and undefined-behaviour sanitizers)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMX_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"
echo "== tests under sanitizers"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs")

if [ -x tools/fuzz.sh ]; then
    echo "== fuzzing"
    tools/fuzz.sh "${MX_FUZZ_SECONDS:-60}"
fi
