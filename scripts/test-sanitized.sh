#!/bin/sh
# Builds and runs the test suite with AddressSanitizer and UndefinedBehaviorSanitizer.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DVT_SANITIZE=ON -DVT_BUILD_BENCH=OFF -DVT_WERROR=ON >/dev/null
cmake --build build-asan -j"$(nproc)" --target voltarine_tests voltarine
cd build-asan && LSAN_OPTIONS=suppressions="$(pwd)/../scripts/lsan.supp" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$(nproc)" --timeout 900
