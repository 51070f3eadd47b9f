#!/bin/sh
# Pictures of every screen a player meets, drawn headless through the
# software renderer (OSMesa), each run in a fresh data folder:
#
#   sh scripts/screenshots.sh [OUTDIR]    splash, menu, levels, stars, fight,
#                                         popup (pause), unlock, rate, quit,
#                                         settings, keys (the settings' keys
#                                         page), won
#                                         and lost as OUTDIR/NAME.png
#                                         (default build/screenshots)
#   sh scripts/screenshots.sh --readme    also the small picture the README
#                                         shows, docs/pictures/fight.png
#   sh scripts/screenshots.sh --phones    also the menu, levels (fresh and with
#                                         won cards), a fight, the pause dialog,
#                                         the energy, skill and rating pop-ups at
#                                         the shapes of phones and a tablet
#                                         (20:9, 19.5:9, 16:9, 4:3), each with
#                                         what its notch and rounded corners
#                                         hide, as OUTDIR/phones/SHAPE-NAME.png
#
# VT_BIN names the program (default build/voltarine), VT_SIZE the size of the
# pictures (default 1280x720). Look at them before a change to what is drawn lands.
set -e
cd "$(dirname "$0")/.."
readme=0 phones=0
while [ "$1" = "--readme" ] || [ "$1" = "--phones" ]; do
  [ "$1" = "--readme" ] && readme=1
  [ "$1" = "--phones" ] && phones=1
  shift
done
out=${1:-build/screenshots}
bin=${VT_BIN:-build/voltarine}
size=${VT_SIZE:-1280x720}
scripts=assets/scripts/screenshots
if [ ! -x "$bin" ]; then
  echo "screenshots: $bin is not built (cmake --build build)" >&2
  exit 1
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# shot NAME SIZE FILE [OPTIONS...]: one run of the program writing FILE,
# with the seed in $seed.
seed=3
shot() {
  name=$1 shotSize=$2 file=$3
  shift 3
  rm -rf "$tmp/data" && mkdir "$tmp/data"
  rm -f "$file"
  # The run's own status is not the picture's: the bot stopped at 10 s says
  # it reached no level end. The picture was made when it says so.
  "$bin" --data-dir "$tmp/data" --seed "$seed" --size "$shotSize" --screenshot "$file" "$@" >"$tmp/log" 2>&1 || true
  if ! grep -q "^screenshot written to $file" "$tmp/log" || [ ! -s "$file" ]; then
    echo "screenshots: the $name picture failed:" >&2
    tail -5 "$tmp/log" >&2
    exit 1
  fi
  echo "screenshots: $file"
}

shot splash "$size" "$out/splash.png" --at 1.5
shot menu "$size" "$out/menu.png" --scene MainMenu --at 2
shot levels "$size" "$out/levels.png" --scene LevelSelection --script "$scripts/levels.script" --at 9999
# The cards of won levels with their stars, from a store where six are won.
shot stars "$size" "$out/stars.png" --replay "$scripts/levels_won.record" --at 9999
shot fight "$size" "$out/fight.png" --level 0 --autoplay --at 10
shot popup "$size" "$out/popup.png" --level 0 --script "$scripts/popup.script" --at 9999
shot unlock "$size" "$out/unlock.png" --level 0 --script "$scripts/unlock.script" --at 9999
shot rate "$size" "$out/rate.png" --scene MainMenu --script "$scripts/rate.script" --at 9999
shot quit "$size" "$out/quit.png" --scene MainMenu --script "$scripts/quit.script" --at 9999
shot settings "$size" "$out/settings.png" --scene MainMenu --script "$scripts/settings.script" --at 9999
shot keys "$size" "$out/keys.png" --level 0 --script "$scripts/settings_keys.script" --at 9999
# The bot wins the first level with this seed; the picture must show a win.
seed=1
shot won "$size" "$out/won.png" --level 0 --autoplay --levels 1 --at 9999
if ! grep -q "^level 1: won" "$tmp/log"; then
  echo "screenshots: the bot did not win the first level, so $out/won.png shows no win:" >&2
  grep "^level 1:" "$tmp/log" >&2
  exit 1
fi
seed=3
shot lost "$size" "$out/lost.png" --level 0 --script "$scripts/lost.script" --at 9999
if [ "$readme" = 1 ]; then
  mkdir -p docs/pictures
  shot readme 480x270 docs/pictures/fight.png --level 0 --autoplay --at 16
fi
if [ "$phones" = 1 ]; then
  mkdir -p "$out/phones"
  # shape, size, the pixels hidden at the left, top, right and bottom
  printf '%s\n' "20by9 2400x1080 120,0,40,30" "19.5by9 2340x1080 0,0,132,30" "16by9 1920x1080 0,0,0,0" \
    "4by3 2048x1536 0,0,0,24" | while read -r shape phone hidden; do
    at="$out/phones/$shape"
    shot "$shape menu" "$phone" "$at-menu.png" --safe-area "$hidden" --scene MainMenu --at 2
    shot "$shape levels" "$phone" "$at-levels.png" --safe-area "$hidden" --scene LevelSelection \
      --script "$scripts/levels.script" --at 9999
    shot "$shape fight" "$phone" "$at-fight.png" --safe-area "$hidden" --level 0 --autoplay --at 10
    shot "$shape pause" "$phone" "$at-pause.png" --safe-area "$hidden" --level 0 --script "$scripts/popup.script" --at 9999
    shot "$shape settings" "$phone" "$at-settings.png" --safe-area "$hidden" --scene MainMenu \
      --script "$scripts/settings.script" --at 9999
    shot "$shape energy" "$phone" "$at-energy.png" --safe-area "$hidden" --level 3 --script "$scripts/energy.script" \
      --at 9999
    shot "$shape stars" "$phone" "$at-stars.png" --safe-area "$hidden" --replay "$scripts/levels_won.record" --at 9999
    shot "$shape unlock" "$phone" "$at-unlock.png" --safe-area "$hidden" --level 0 --script "$scripts/unlock.script" \
      --at 9999
    shot "$shape rate" "$phone" "$at-rate.png" --safe-area "$hidden" --scene MainMenu --script "$scripts/rate.script" \
      --at 9999
  done
fi
