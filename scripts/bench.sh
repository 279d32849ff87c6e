#!/usr/bin/env bash
# Runs the benchmarks of the level model and the beat-map generator and prints their figures.
#   scripts/bench.sh            everything
#   scripts/bench.sh --quick    the Google benchmarks only
#   scripts/bench.sh --no-build with the programs already in build/
#   BENCH_CORES=0-7             the 8 cores of the throughput measurement (taskset list)
# Installs what is missing from scripts/bench-packages.txt (as scripts/setup.sh does for the
# game), builds the benchmark programs and the beatmap command, makes the synthetic songs
# (tests/fixtures/beatmap/make_songs.py) in a temporary folder and measures:
#   - Google Benchmark: level reading/writing, the transform beside FFTW, the song analysis;
#   - hyperfine: beatmap on one 3.5-minute song beside aubioonset -O specflux -B 1024 -H 1024;
#   - throughput of 8 songs with --jobs 8 beside one song, on 8 cores (taskset);
#   - peak memory of one song (/usr/bin/time);
#   - onset quality (tests/fixtures/beatmap/quality.py, mir_eval at 50 ms) with the grid.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mapfile -t packages < <(grep -v -E '^\s*(#|$)' scripts/bench-packages.txt)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

preset=${PULSEFIELD_PRESET:-default}
if [[ " $* " != *" --no-build "* ]]; then
  cmake --preset "$preset" >/dev/null
  cmake --build build --target bench_levels bench_fft bench_beatmap beatmap
fi
bench=build/bench
beatmap=$root/build/bin/beatmap

echo "== Google benchmarks"
"$bench/bench_levels" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
"$bench/bench_fft" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
"$bench/bench_beatmap" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
[[ " $* " == *" --quick "* ]] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "== Making the synthetic songs in $work"
/usr/bin/python3 tests/fixtures/beatmap/make_songs.py "$work/songs" --long
mkdir -p "$work/one/data" "$work/eight/data" "$work/quality"
cp "$work/songs/long.mp3" "$work/one/data/"
for i in 1 2 3 4 5 6 7 8; do cp "$work/songs/long.mp3" "$work/eight/data/song$i.mp3"; done
for s in clicks drums plucks quiet_intro fast phase; do cp "$work/songs/$s".{mp3,txt} "$work/quality/"; done

echo "== One 3.5-minute song: beatmap beside aubioonset (one paired run)"
(cd "$work/one" && hyperfine -N -w 3 -r 20 \
  "$beatmap --plain" \
  "aubioonset -O specflux -B 1024 -H 1024 -i data/long.mp3")

echo "== Peak memory of one song"
(cd "$work/one" && /usr/bin/time -f "beatmap: %e s, peak %M KB" "$beatmap" --plain 2>&1 | tail -1)
(cd "$work/one" && /usr/bin/time -f "beatmap --stereo: %e s, peak %M KB" "$beatmap" --plain --stereo 2>&1 | tail -1)

cores=${BENCH_CORES:-0-7}
echo "== Throughput on cores $cores: 8 songs with --jobs 8 beside one song"
(cd "$work/one" && taskset -c "$cores" hyperfine -N -w 2 -r 10 "$beatmap --plain --threads 1")
(cd "$work/eight" && taskset -c "$cores" hyperfine -N -w 1 -r 5 "$beatmap --plain --jobs 8 --threads 1")
(cd "$work/eight" && "$beatmap" --plain --jobs 1 --output seq >/dev/null 2>&1 &&
  "$beatmap" --plain --jobs 8 --output par >/dev/null 2>&1 &&
  diff -r seq par && echo "levels of --jobs 8 byte-identical to --jobs 1")

echo "== Onset quality (precision / recall / F at 50 ms)"
/usr/bin/python3 tests/fixtures/beatmap/quality.py "$beatmap" "$work/quality" --grid
