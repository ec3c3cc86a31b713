#!/usr/bin/env bash
# The test command. Installs the dependencies, then:
#  1. release build (build/ci, gcc -O2, with the benchmarks) and its CTest run;
#  2. the Debian package from that build, checked and installed in a throw-away root
#     (tools/check-package.sh; an installed murmurax of your own is left alone), while
#  3. the sanitizer build compiles (build/asan, clang with AddressSanitizer and
#     UndefinedBehaviorSanitizer, the libFuzzer programs in the same compile); then its CTest run;
#  4. fuzzing every parser of outside input for MX_FUZZ_SECONDS in all (default 30).
# Every CTest run includes the replay of every committed fuzz seed. Tests labelled lan need root
# (they are skipped without it). A step whose build failed skips the steps that need it. Ends
# with one line saying what passed; the exit status is non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh || exit 1
jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
started=$SECONDS
summary=()
counts=()
failures=0

# Runs a step, times it and records the outcome: step NAME COMMAND...
step() {
    local name=$1 began=$SECONDS
    shift
    echo "== $name"
    if "$@"; then
        summary+=("$name ok ($((SECONDS - began)) s)")
        return 0
    fi
    summary+=("$name FAILED")
    failures=$((failures + 1))
    return 1
}

# Configures and builds a tree quietly; on failure shows the end of the compiler's output.
build() { # DIR CMAKE-OPTIONS...
    local dir=$1 log
    shift
    log="$dir.build.log"
    mkdir -p "$(dirname "$dir")"
    cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@" >"$log" 2>&1 &&
        cmake --build "$dir" -j "$jobs" >>"$log" 2>&1 && return 0
    tail -60 "$log"
    return 1
}

# Runs CTest in a tree and records its counts: tests DIR NAME [ENV=VALUE...]
tests() {
    local dir=$1 name=$2 log total failed skipped rc
    shift 2
    log="$dir/ctest.log"
    (cd "$dir" && env "$@" ctest --output-on-failure -j "$jobs") >"$log" 2>&1
    rc=$?
    # The passing tests' lines stay in the log; failures come with their output.
    grep -vE 'Test +#[0-9]+: .* Passed|^ +Start +[0-9]+: ' "$log" | grep -vE '^(Test project|$)'
    total=$(sed -nE 's/.*tests failed out of ([0-9]+).*/\1/p' "$log")
    failed=$(sed -nE 's/.* ([0-9]+) tests failed out of.*/\1/p' "$log")
    skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)' "$log")
    if [ -z "$total" ]; then
        counts+=("$name: no result")
        return 1
    fi
    counts+=("$name $((total - failed - skipped)) tests passed, $failed failed, $skipped skipped")
    [ "$rc" = 0 ]
}

# The release tree also makes the package: optimised, without debug information (shorter
# compiles and links, and what a package ships), linked by lld.
if step "release build" build build/ci -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DMX_BUILD_BENCH=ON; then
    step "release ctest" tests build/ci release
    # The package check waits on lintian, apt-get and the test LAN more than it computes: it
    # runs beside the sanitizer build, and its output follows that build's.
    tools/check-package.sh build/ci >build/ci/package.log 2>&1 &
    package=$!
    package_began=$SECONDS
fi
# A sanitizer tree configured with another compiler (older versions of this script) is rebuilt.
grep -qs '^CMAKE_CXX_COMPILER:.*clang' build/asan/CMakeCache.txt || rm -rf build/asan
step "sanitizer build" build build/asan -C tools/sanitizer-tree.cmake
sanitizer_built=$?
if [ -n "${package:-}" ]; then
    echo "== package"
    wait "$package"
    package_status=$?
    cat build/ci/package.log
    if [ "$package_status" = 0 ]; then
        summary+=("package ok ($((SECONDS - package_began)) s, beside the sanitizer build)")
    else
        summary+=("package FAILED")
        failures=$((failures + 1))
    fi
fi
if [ "$sanitizer_built" = 0 ]; then
    step "sanitizer ctest" tests build/asan sanitizer \
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
    step "fuzzing" tools/fuzz.sh "${MX_FUZZ_SECONDS:-30}" build/asan
fi

minutes="$(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
echo "== summary ($minutes)"
printf '  %s\n' "${summary[@]}"
passed=$((${#summary[@]} - failures))
[ ${#counts[@]} = 0 ] || detail=" ($(IFS=';'; echo "${counts[*]}" | sed 's/;/; /g'))"
echo "run-tests: $passed steps passed, $failures failed${detail:-} in $minutes"
[ "$failures" = 0 ]
