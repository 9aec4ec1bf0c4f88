#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it: in a window where
# there is a display; where there is none, the bot plays a battle headless,
# a screenshot of it is saved and its path printed. Extra arguments go to the
# game.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DSKYTURRET_TESTS=OFF -DSKYTURRET_BENCHMARKS=OFF

game="build-release/app/skyturret"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # Exit code 3: the window could not be opened after all; play headless.
  status=0
  "$game" "$@" || status=$?
  [ "$status" -ne 3 ] && exit "$status"
fi

shots="${XDG_DATA_HOME:-$HOME/.local/share}/skyturret/screenshots"
mkdir -p "$shots"
shot="$shots/battle-$(date +%Y%m%d-%H%M%S).png"
echo "No display: the bot plays a battle headless and a screenshot of it is saved."
# Half a minute into the battle: the screenshot, then the battle's state.
printf 'wait 32\nscreenshot "%s"\nstate\nquit\n' "$shot" |
  "$game" --headless --bot --script - "$@" | grep -v '"screenshot"' || true
if [ -s "$shot" ]; then
  echo "Screenshot of the battle: $shot"
else
  echo "No screenshot was saved (see the message above)." >&2
  exit 1
fi
