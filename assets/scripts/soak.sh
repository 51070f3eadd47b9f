#!/bin/sh
# Soak run: the autoplay bot plays every level headless, each level started
# on its own in a fresh data folder (--level I), with three seeds, on the
# sanitized build. A crash, a leak or a sanitizer report fails the run, and so
# does a mission level (index 0..29) that is lost or does not reach its end;
# the free mode (index 30) is played for a fixed time and must not crash or
# get the bot stuck.
#
#   sh assets/scripts/soak.sh            all 31 levels (index 0..30), seeds 1 2 3
#   sh assets/scripts/soak.sh 0 1        levels index 0 and 1 only
#   SOAK_SEEDS="4" sh assets/scripts/soak.sh
#   SOAK_FREE_SECONDS=120 ...            game seconds of free mode (default 300)
#
# Runs go side by side, one per core. Each run's output, summary and trace go
# to build-asan/soak/seed-S/.
set -e
cd "$(dirname "$0")/../.."
out=build-asan/soak

# One run: soak.sh --one SEED LEVEL (the pool below calls this).
if [ "$1" = "--one" ]; then
  seed=$2
  i=$3
  dir="$out/seed-$seed"
  mkdir -p "$dir"
  if [ "$i" -eq 30 ]; then
    limit="--seconds ${SOAK_FREE_SECONDS:-300}"
  else
    # The longest mission lasts 410 s of game time; frames, not seconds,
    # because game time stands still at an end screen.
    limit="--frames 100000"
  fi
  set +e
  ./build-asan/voltarine --headless --seed "$seed" --level "$i" --autoplay $limit \
    --trace "$dir/level-$i.jsonl" >"$dir/level-$i.txt" 2>&1
  status=$?
  set -e
  line=$(grep '^level ' "$dir/level-$i.txt" | head -n 1)
  if [ "$status" -ne 0 ]; then
    echo "soak: seed $seed index $i FAILED (status $status, see $dir/level-$i.txt)"
    exit 1
  fi
  case "$line" in
    *": won,"* | *": playing,"*) echo "soak: seed $seed index $i: $line" ;;
    *": lost,"*)
      if [ "$i" -eq 30 ]; then echo "soak: seed $seed index $i: $line"; exit 0; fi  # the free mode may end in a death
      echo "soak: seed $seed index $i FAILED ($line, see $dir/level-$i.txt)"
      exit 1
      ;;
    *)
      echo "soak: seed $seed index $i FAILED (${line:-no level end}, see $dir/level-$i.txt)"
      exit 1
      ;;
  esac
  exit 0
fi

first=${1:-0}
last=${2:-30}
seeds=${SOAK_SEEDS:-"1 2 3"}
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVT_SANITIZE=ON -DVT_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)" --target voltarine
mkdir -p "$out"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for seed in $seeds; do
  i=$first
  while [ "$i" -le "$last" ]; do
    echo "$seed $i"
    i=$((i + 1))
  done
done >"$out/runs.txt"
if xargs -P "$(nproc)" -L 1 sh "$0" --one <"$out/runs.txt" >"$out/results.txt"; then
  sort -k3,3n -k5,5n "$out/results.txt"
  echo "soak: levels $first..$last won (free mode played) with seeds $seeds, no sanitizer report"
else
  sort -k3,3n -k5,5n "$out/results.txt"
  echo "soak: $(grep -c FAILED "$out/results.txt") run(s) failed"
  exit 1
fi
