#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build,
# then the unit tests under ASan + UBSan, then the threaded runs under TSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
jobs=$(nproc)
status=0

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVOLT_SANITIZE=address -DRAVOLT_DATA=OFF
cmake --build build-asan -j"$jobs" --target ravolt_tests ravolt_alloc_tests
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
   ctest -L unit -j"$jobs" --output-on-failure) || status=1

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVOLT_SANITIZE=thread -DRAVOLT_DATA=OFF
cmake --build build-tsan -j"$jobs" --target ravolt_tests
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../tests/tsan.supp" \
   ctest -L threads -j"$jobs" --output-on-failure) || status=1

# Fuzzing (clang + libFuzzer, its own build folder): each target about a
# minute on top of its committed corpus; executions per second and crashes.
tests/fuzz/run.sh build-fuzz "${RAVOLT_FUZZ_SECONDS:-60}" || status=1

# The full suite last, so its summary closes the log.
(cd build && ctest -j"$jobs" --output-on-failure) || status=1
exit $status
