#!/bin/sh
# Builds the fuzz targets (fuzz/, clang with libFuzzer and the address and
# undefined-behaviour sanitizers) in build-fuzz and runs each for SECONDS
# (default 60), or only the targets named after it:
#
#     sh scripts/fuzz.sh 300                  # every target, five minutes each
#     sh scripts/fuzz.sh 60 sceneLoader record
#
# Each target starts from a corpus made of the project's own files (scenes,
# templates, animation controllers, scripts, the remote switches), the seeds in
# fuzz/seeds/<target>/ and the inputs that once broke it (fuzz/regressions/),
# with the dictionary fuzz/dict/<target>.dict. What it learns is kept in
# build-fuzz/corpus/<target>/ for the next run. An input that crashes, hangs or
# trips a sanitizer is written to build-fuzz/findings/<target>/ and the script
# exits with 1 once every target has run. Once it is fixed, copy the input to
# fuzz/regressions/<target>/ with a file <input>.expect beside it holding a
# part of the error it must now be refused with (empty: it must be read), and
# the test suite runs it from then on.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"sceneLoader animationController script record remoteSwitches notificationData notificationSchedule playerSettings options"}
jobs=$(nproc)

cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVT_FUZZ=ON \
  -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
build_targets=""
for t in $targets; do build_targets="$build_targets fuzz_$t"; done
echo "fuzz: building$build_targets"
# shellcheck disable=SC2086
if ! cmake --build build-fuzz -j"$jobs" --target $build_targets >build-fuzz/build.log 2>&1; then
  tail -n 40 build-fuzz/build.log
  exit 1
fi

# The seeds of a target: the project's own files of its kind.
seed() {
  t=$1
  into=build-fuzz/corpus/$t
  mkdir -p "$into"
  case $t in
    sceneLoader)
      cp assets/scenes/*.json "$into/"
      # Each template placed by a scene of its own, and the first one also as
      # the input's own template (after a NUL byte).
      for f in assets/templates/*.json; do
        name=$(basename "$f" .json)
        printf '{"objects": [{"template": "%s"}]}' "$name" >"$into/place_$name.json"
      done
      first=$(ls assets/templates/*.json | head -n 1)
      { printf '{"objects": [{"template": "fuzz"}]}\000'; cat "$first"; } >"$into/own_template.json"
      ;;
    animationController) cp assets/anim/*.json "$into/" ;;
    script) cp assets/scripts/*.script "$into/" ;;
    remoteSwitches) cp assets/remote_config.json "$into/" ;;
  esac
  for dir in fuzz/seeds/$t fuzz/regressions/$t; do
    [ -d "$dir" ] || continue
    for f in "$dir"/*; do
      case $f in *.expect) ;; *) [ -f "$f" ] && cp "$f" "$into/" ;; esac
    done
  done
  true
}

failed=""
for t in $targets; do
  seed "$t"
  mkdir -p "build-fuzz/findings/$t"
  echo "fuzz: $t for $seconds s"
  # stdin from /dev/null: nothing the target reads can wait for a terminal.
  if ! "./build-fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=0 \
      -dict="fuzz/dict/$t.dict" -artifact_prefix="build-fuzz/findings/$t/" "build-fuzz/corpus/$t" \
      </dev/null >"build-fuzz/$t.log" 2>&1; then
    failed="$failed $t"
    tail -n 40 "build-fuzz/$t.log"
  else
    grep -E '^#[0-9]+.*(DONE|pulse)' "build-fuzz/$t.log" | tail -n 1 || true
  fi
done
if [ -n "$failed" ]; then
  echo "fuzz: findings in$failed: see build-fuzz/findings/ and build-fuzz/<target>.log;" \
    "copy each input to fuzz/regressions/<target>/ once it is fixed" >&2
  exit 1
fi
echo "fuzz: no findings"
