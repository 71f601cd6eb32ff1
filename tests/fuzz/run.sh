#!/usr/bin/env bash
# Builds the fuzz targets with clang in BUILD_DIR and runs each for SECONDS
# on top of its committed corpus (new inputs go to BUILD_DIR/corpus-*, the
# committed seeds stay as they are). Prints executions per second and any
# crash; exits 1 when a target found one.
#   tests/fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/../.." && pwd)"
build="${1:?usage: run.sh BUILD_DIR SECONDS [TARGET...]}"
mkdir -p "$build" && build="$(cd "$build" && pwd)"
seconds="${2:?usage: run.sh BUILD_DIR SECONDS [TARGET...]}"
shift 2
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(settings options records resource game race replay)

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found (scripts/deps.sh --test installs it); skipped"
  exit 0
fi
cmake -S "$src" -B "$build" -DRAVOLT_FUZZ=ON -DRAVOLT_DATA=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" $(printf -- '--target fuzz_%s ' "${targets[@]}") >"$build/build.log" 2>&1 ||
  { tail -50 "$build/build.log"; exit 1; }

# Full malloc stacks: SDL's libraries have no frame pointers, and the leak
# suppressions name the SDL function that allocated.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:fast_unwind_on_malloc=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# The targets run side by side, each bounded by SECONDS (the game target
# first replays its seeds, which takes about a minute under the sanitizers).
declare -A pids
for t in "${targets[@]}"; do
  work="$build/corpus-$t"
  artifacts="$build/crashes-$t"
  mkdir -p "$work" "$artifacts"
  extra=()
  [ "$t" = game ] && extra=(-max_len=2048 -timeout=300 -rss_limit_mb=4096 -report_slow_units=600)
  [ "$t" = replay ] && extra=(-max_len=8192 -timeout=60)
  [ "$t" = resource ] && extra=(-timeout=60 -rss_limit_mb=4096 -report_slow_units=60)
  [ "$t" = race ] && extra=(-timeout=120 -rss_limit_mb=4096 -report_slow_units=120)
  (cd "$build" && exec "./fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
     -artifact_prefix="$artifacts/" "${extra[@]}" "$work" "$here/corpus_$t") >"$build/fuzz-$t.log" 2>&1 &
  pids[$t]=$!
done
status=0
for t in "${targets[@]}"; do
  wait "${pids[$t]}"
  rc=$?
  log="$build/fuzz-$t.log"
  artifacts="$build/crashes-$t"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  echo "fuzz_$t: seconds: $seconds"
  echo "fuzz_$t: inputs: ${runs:-?}"
  echo "fuzz_$t: exec_per_sec: ${speed:-?}"
  echo "fuzz_$t: coverage: ${cov:-?}"
  crashes=$(ls "$artifacts" 2>/dev/null | grep -E -c '^(crash|leak|timeout|oom)-')
  echo "fuzz_$t: crashes: $crashes"
  if [ $rc -ne 0 ] || [ "$crashes" -ne 0 ]; then
    status=1
    echo "fuzz_$t: FAILED (exit $rc); log $log; inputs in $artifacts" >&2
    grep -E -A30 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error|fuzz_game:|deadly signal' "$log" | head -60 >&2
  fi
done
exit $status
