#!/usr/bin/env bash
# Installs the dependencies, builds the programs and starts the desktop program.
# Arguments are passed to murmurax (for example --settings FILE or -nick NAME).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMX_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
exec build/release/src/app/murmurax "$@"
