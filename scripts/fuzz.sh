#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz/ (clang-16, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a number of seconds, starting from its seed corpus in tests/fixtures/fuzz/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 120 seconds, every target
#
# A token list fuzz/<target>.dict, when there is one, is handed to libFuzzer.
# Environment: JOBS targets at a time (default 4, runs under nice); FUZZ_ARGS extra libFuzzer
# options. The growing corpus stays in build-fuzz/corpus/<target>/ (kept between runs), a
# crashing input in build-fuzz/crashes/<target>/, each run's log in build-fuzz/logs/<target>.log.
# A crash stops that target; minimise it with
#   build-fuzz/bin/fuzz_<target> -minimize_crash=1 -runs=100000 <crash-file>
# and keep it as tests/fixtures/fuzz/<target>/crash-<what> for the regression test.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_PER_TARGET=${1:-120}
shift || true
JOBS=${JOBS:-4}
BUILD=$ROOT/build-fuzz

# The longest input each target is given: a little above its largest seed.
declare -A MAX_LEN=(
  [level_file]=4096 [catalogue]=4096 [saved_progress]=256 [localization]=16384
  [song_package]=8192 [audio_decoder]=8192 [rich_text]=512 [remote_config]=2048
)

ALL=()
for f in fuzz/*.cpp; do ALL+=("$(basename "$f" .cpp)"); done
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${ALL[@]}")

if cmake --list-presets 2>/dev/null | grep -q '"fuzz"'; then
  cmake --preset fuzz >/dev/null
else
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPULSEFIELD_SANITIZE=address,undefined -DPULSEFIELD_FUZZ=ON \
    -DPULSEFIELD_TESTS=OFF -DPULSEFIELD_BENCH=OFF >/dev/null
fi
nice cmake --build "$BUILD" --target "${TARGETS[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local t=$1 corpus=$BUILD/corpus/$1 crashes=$BUILD/crashes/$1 log=$BUILD/logs/$1.log
  mkdir -p "$corpus" "$crashes" "$BUILD/logs"
  # Each run starts in its own folder: targets may leave scratch files in the working directory.
  mkdir -p "$BUILD/work/$t"
  local start=$SECONDS dict=()
  [ -f "$ROOT/fuzz/$t.dict" ] && dict=(-dict="$ROOT/fuzz/$t.dict")
  (cd "$BUILD/work/$t" && nice "$BUILD/bin/fuzz_$t" "$corpus" "$ROOT/tests/fixtures/fuzz/$t" \
    -max_total_time="$SECONDS_PER_TARGET" -max_len="${MAX_LEN[$t]:-4096}" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" "${dict[@]}" ${FUZZ_ARGS:-} \
    >"$log" 2>&1) || true
  echo $((SECONDS - start)) >"$BUILD/logs/$t.seconds"
}

running=0
for t in "${TARGETS[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

printf '%-16s %8s %12s %10s %8s  %s\n' target seconds executions exec/s crashes finding
for t in "${TARGETS[@]}"; do
  log=$BUILD/logs/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(cat "$BUILD/logs/$t.seconds" 2>/dev/null || echo 0)
  finding=$(grep -m1 -E '^SUMMARY: |property failed' "$log" | sed 's/^SUMMARY: //' | cut -c1-70 || true)
  crash=$(grep -m1 -o "Test unit written to [^ ]*" "$log" | sed 's/Test unit written to //' || true)
  n=0
  [ -n "$crash" ] && n=1
  rate=$(( ${execs:-0} / (secs > 0 ? secs : 1) ))
  printf '%-16s %8s %12s %10s %8s  %s\n' "$t" "$secs" "${execs:-?}" "$rate" "$n" "${finding}${crash:+ -> $crash}"
done
