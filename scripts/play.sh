#!/bin/sh
# Builds the game and starts it: in a window when a display is available.
# Without one it runs headless for 30 seconds of game time and writes a
# screenshot of the last frame (drawn by the software renderer), saying where.
# Extra arguments go to the game (see --help).
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target voltarine
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
  shot="${VT_SCREENSHOT:-$PWD/build/screenshot.png}"
  echo "play: no display found, running headless; the last frame goes to $shot"
  exec ./build/voltarine --headless --seconds 30 --screenshot "$shot" --at 30 "$@"
fi
exec ./build/voltarine "$@"
