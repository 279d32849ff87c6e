#!/usr/bin/env bash
# Sets up a Debian 12 machine for Pulsefield and builds it.
#   scripts/setup.sh            install what is missing, build
#   scripts/setup.sh --run ...  then run the game with the given arguments
#   scripts/setup.sh --test     then run every test
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${PULSEFIELD_PRESET:-default}
mode=build
if [ $# -gt 0 ]; then
  case "$1" in
    --run) mode=run; shift ;;
    --test) mode=test; shift ;;
    --help|-h) sed -n '2,5p' "$0"; exit 0 ;;
    *) echo "unknown option: $1 (use --run or --test)" >&2; exit 2 ;;
  esac
fi

mapfile -t packages < <(grep -v -E '^\s*(#|$)' scripts/packages.txt)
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

build_dir() {
  case "$1" in
    asan) echo build-asan ;;
    gcc) echo build-gcc ;;
    *) echo build ;;
  esac
}
dir=$(build_dir "$preset")
cmake --preset "$preset" >/dev/null
cmake --build "$dir" --parallel

case "$mode" in
  run) exec "./$dir/bin/pulsefield" "$@" ;;
  test)
    ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
    # The same tests again with AddressSanitizer and UndefinedBehaviorSanitizer, so a dangling
    # reference or undefined behaviour fails the run. PULSEFIELD_SANITIZE_PASS=0 skips it.
    if [ "${PULSEFIELD_SANITIZE_PASS:-1}" != 0 ] && [ "$preset" != asan ]; then
      cmake --preset asan >/dev/null
      cmake --build build-asan --parallel
      export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer
      ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
      # The code that runs on several threads, once more with ThreadSanitizer.
      scripts/tsan.sh
    fi
    ;;
esac
