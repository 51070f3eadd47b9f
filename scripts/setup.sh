#!/bin/sh
# Installs every Debian package that building, running and testing the game
# needs (clang, its runtime libraries and llvm-symbolizer for the fuzz targets,
# scripts/fuzz.sh). Non-interactive and idempotent: quick when everything is
# present.
set -e
PACKAGES="build-essential cmake g++ pkg-config git
libsqlite3-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
libbullet-dev librecast-dev
libsdl2-dev libgl-dev libopengl-dev libegl-dev libgles-dev libosmesa6-dev libgl1-mesa-dri libegl-mesa0
libstb-dev fonts-dejavu-core libcurl4-openssl-dev
clang libclang-rt-dev llvm"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing$missing"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi
