#!/bin/sh
# Builds and runs the benchmarks (release build).
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVT_BUILD_TESTS=OFF -DVT_WERROR=ON >/dev/null
cmake --build build-release -j"$(nproc)" --target voltarine_bench
exec ./build-release/voltarine_bench "$@"
