# Initial cache of the sanitizer tree (cmake -C tools/sanitizer-tree.cmake): clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, assertions on, and the libFuzzer programs in
# the same compile, so that one build serves the sanitizer tests, the seed replays and fuzzing.
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(CMAKE_BUILD_TYPE Debug CACHE STRING "")
set(MX_SANITIZE ON CACHE BOOL "")
set(MX_BUILD_FUZZ ON CACHE BOOL "")
