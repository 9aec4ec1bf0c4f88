#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it: in a window where
# there is a display, headless where there is none. Extra arguments go to
# the game.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DSKYTURRET_TESTS=OFF -DSKYTURRET_BENCHMARKS=OFF

game="build-release/app/skyturret"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$game" "$@"
fi
echo "No display: running the game headless, booting to the main menu."
exec "$game" --headless "$@"
