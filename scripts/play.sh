#!/bin/sh
# Builds the game and starts it: in a window when a display is available,
# headless otherwise. Extra arguments go to the game (see --help).
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target voltarine
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
  echo "play: no display found, running headless"
  exec ./build/voltarine --headless --seconds 30 "$@"
fi
exec ./build/voltarine "$@"
