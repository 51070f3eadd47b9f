#!/bin/sh
# The benchmarks on a Release build.
#
#   sh scripts/bench.sh             runs every benchmark and rewrites the tables
#                                   of docs/PERFORMANCE.md from the run
#   sh scripts/bench.sh ARGS...     runs voltarine_bench with ARGS only (for
#                                   example --benchmark_filter=FightFrame)
#
# A full run pins the benchmarks to one core (VT_BENCH_CPU, default the last
# one; the navigation mesh build, which uses threads, to VT_BENCH_CPUS,
# default four cores ending there), repeats each VT_BENCH_REPS times (default
# 5) in random interleaved order and records the median, the date, the build
# type and the machine's load before and after; with valgrind installed it
# also counts the gameplay frame's instructions (see `instructions` below).
# It takes several minutes. A new benchmark needs a table in
# bench/report/BenchReport.cpp and a marked place in docs/PERFORMANCE.md.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVT_BUILD_TESTS=OFF -DVT_WERROR=ON >/dev/null
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
cmake --build build-release -j"$jobs" --target voltarine_bench voltarine_bench_report
if [ $# -gt 0 ]; then
  exec ./build-release/voltarine_bench "$@"
fi

last=$(($(nproc --all) - 1))
cpu=${VT_BENCH_CPU:-$last}
first=$((cpu - 3))
[ "$first" -lt 0 ] && first=0
cpus=${VT_BENCH_CPUS:-$first-$cpu}
reps=${VT_BENCH_REPS:-5}
build=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' build-release/CMakeCache.txt)
load() { cut -d' ' -f1 /proc/loadavg; }
out=build-release/bench
mkdir -p "$out"
before=$(load)
echo "bench: $reps repetitions of every benchmark on core $cpu (load $before); this takes several minutes"
common="--benchmark_repetitions=$reps --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=false --benchmark_out_format=json"
taskset -c "$cpu" ./build-release/voltarine_bench $common --benchmark_filter=-NavMeshBuild \
  --benchmark_out="$out/pinned.json" >"$out/pinned.txt"
taskset -c "$cpus" ./build-release/voltarine_bench $common --benchmark_filter=NavMeshBuild \
  --benchmark_out="$out/threads.json" >"$out/threads.txt"

# Instruction counts under valgrind's callgrind, the same however busy the
# machine is: `instructions NAME VARIABLE LOW HIGH FILTER` runs the benchmarks
# FILTER with VARIABLE=LOW and VARIABLE=HIGH frames and records the
# instructions of Engine::frame per frame between the two as NAME.
counts="$out/instructions.txt"
: >"$counts"
instructions() {
  command -v valgrind >/dev/null || return 0
  for n in "$3" "$4"; do
    env "$2=$n" taskset -c "$cpu" valgrind --tool=callgrind --callgrind-out-file="$out/$1.$n.callgrind" \
      --toggle-collect='engine::Engine::frame(double)' ./build-release/voltarine_bench --benchmark_filter="$5" \
      >/dev/null 2>&1
  done
  low=$(sed -n 's/^totals: *//p' "$out/$1.$3.callgrind")
  high=$(sed -n 's/^totals: *//p' "$out/$1.$4.callgrind")
  echo "$1 $(((high - low) / ($4 - $3)))" >>"$counts"
}
instructions gameplay VT_GAMEPLAY_FRAMES 320 620 BM_GameplayFrame

# The 1,000-box pile while it tumbles: the engine's steps and raw Bullet's,
# counted apart in one run (the benchmark's measured<LayerPile> and
# measured<RawPile>), per step (it runs 100 steps of each).
pile() {
  command -v valgrind >/dev/null || return 0
  f="$out/pile.callgrind"
  taskset -c "$cpu" valgrind --tool=callgrind --callgrind-out-file="$f" --toggle-collect='*measured<*' \
    ./build-release/voltarine_bench --benchmark_filter='BM_DensePileAwake/1000/' >/dev/null 2>&1
  for kind in LayerPile RawPile; do
    callgrind_annotate --inclusive=yes --auto=no "$f" | grep "measured<(anonymous namespace)::$kind>" |
      awk '{ gsub(",", "", $1); if ($1 > n) n = $1 } END { printf "%d\n", n / 100 }'
  done
}
set -- $(pile)
[ $# -eq 2 ] && echo "pile.layer $1" >>"$counts" && echo "pile.raw $2" >>"$counts"

after=$(load)
./build-release/voltarine_bench_report --doc docs/PERFORMANCE.md --build "$build" --cpu "$cpu" --cpus "$cpus" \
  --load-before "$before" --load-after "$after" --repetitions "$reps" --instructions "$counts" \
  "$out/pinned.json" "$out/threads.json"
echo "bench: docs/PERFORMANCE.md rewritten (load $before before, $after after; raw output in $out/)"
