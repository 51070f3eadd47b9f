#!/bin/sh
# Soak run: the autoplay bot plays every level headless with a fixed seed, each
# level started on its own in a fresh data folder (--level I), on the
# sanitized build, so a crash, a leak or a sanitizer report fails the run, and
# so does a level that does not reach its end.
#
#   sh assets/scripts/soak.sh            all 31 levels (index 0..30)
#   sh assets/scripts/soak.sh 0 1        levels index 0 and 1 only
#
# Each level's output, summary and trace go to build-asan/soak/.
set -e
cd "$(dirname "$0")/../.."
first=${1:-0}
last=${2:-30}
seed=${SOAK_SEED:-1}
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVT_SANITIZE=ON -DVT_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)" --target voltarine
out=build-asan/soak
mkdir -p "$out"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
i=$first
while [ "$i" -le "$last" ]; do
  # The longest level (free mode) lasts an hour of game time; frames, not seconds,
  # because game time stands still at an end screen.
  if ./build-asan/voltarine --headless --seed "$seed" --level "$i" --autoplay --frames 250000 \
       --trace "$out/level-$i.jsonl" >"$out/level-$i.txt" 2>&1; then
    grep '^level ' "$out/level-$i.txt" | sed "s/^/soak: index $i: /"
  else
    echo "soak: index $i FAILED (status $?, see $out/level-$i.txt)"
    failed=$((failed + 1))
  fi
  i=$((i + 1))
done
if [ "$failed" -ne 0 ]; then
  echo "soak: $failed level(s) failed"
  exit 1
fi
echo "soak: levels $first..$last ended, no sanitizer report"
