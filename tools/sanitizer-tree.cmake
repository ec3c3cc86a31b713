# Initial cache of the sanitizer tree (cmake -C tools/sanitizer-tree.cmake): clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, assertions on, and the libFuzzer programs in
# the same compile, so that one build serves the sanitizer tests, the seed replays and fuzzing.
# -O1 with line tables compiles no slower than -O0 -g here and runs the tests faster; the stack
# traces keep their file and line.
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(CMAKE_BUILD_TYPE Debug CACHE STRING "")
set(CMAKE_CXX_FLAGS_DEBUG "-O1 -gline-tables-only" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS "-fuse-ld=lld" CACHE STRING "")
set(MX_SANITIZE ON CACHE BOOL "")
set(MX_BUILD_FUZZ ON CACHE BOOL "")
