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
# type and the machine's load before and after. It takes several minutes.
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
after=$(load)
./build-release/voltarine_bench_report --doc docs/PERFORMANCE.md --build "$build" --cpu "$cpu" --cpus "$cpus" \
  --load-before "$before" --load-after "$after" --repetitions "$reps" "$out/pinned.json" "$out/threads.json"
echo "bench: docs/PERFORMANCE.md rewritten (load $before before, $after after; raw output in $out/)"
