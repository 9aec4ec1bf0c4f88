#!/usr/bin/env bash
# Makes the README's pictures: the game, headless, photographs its main
# menu, a battle the bot is playing and that battle's results, at 1280x720,
# into docs/. Needs a built game (scripts/build.sh); the first argument is
# its path (default build/app/skyturret).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="${1:-$root/build/app/skyturret}"
out="$root/docs"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
mkdir -p "$out"
# The same seed, data and clock make the same pictures.
"$game" --headless --bot --seed 3 --data-dir "$data" --lang en --device-id screenshots01 \
  --clock 2026-06-01T12:00 --script - <<SCRIPT
until mainMenu 10
screenshot "$out/menu.png"
until battle 10
wait 12
screenshot "$out/battle.png"
until results 1800
wait 3
screenshot "$out/results.png"
quit
SCRIPT
