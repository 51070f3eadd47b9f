#!/bin/sh
# Builds the game and starts it: in a window when a display is available.
# Without one the autoplay bot plays the first level headless, and the summary
# of the session (level, result, points, time, enemies destroyed) and a
# screenshot of the last frame (drawn by the software renderer) are written,
# saying where.
# Extra arguments go to the game (see --help).
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target voltarine
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
  # No display: the autoplay bot plays the first level, in a data folder of
  # its own; its summary and a screenshot of the last frame are kept. The frame
  # limit (10 minutes of play) only stops a run whose level never ends.
  shot="${VT_SCREENSHOT:-$PWD/build/screenshot.png}"
  summary="$PWD/build/autoplay-summary.txt"
  echo "play: no display found, the autoplay bot plays the first level headless"
  status=0
  ./build/voltarine --headless --level 0 --autoplay --frames 36000 --screenshot "$shot" --at 600 "$@" >"$summary" || status=$?
  cat "$summary"
  echo "play: the summary is in $summary, the screenshot of the last frame is $shot"
  exit $status
fi
exec ./build/voltarine "$@"
