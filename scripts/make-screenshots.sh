#!/usr/bin/env bash
# Makes the README's pictures: the game, headless, photographs a battle the
# bot is playing and that battle's results, and then, on a fresh data
# folder, the box store at the end of a big box's reveal and the quest window
# with a quest to collect and an empty slot, on another the main menu, the
# map window and the settings of a new pilot, and on a third the calendar of
# a player's third day, at 1280x720, into docs/. The calendar that a
# new day opens over the menu is closed first: these pictures are of the
# rest. Needs a built game (scripts/build.sh); the first argument is its path
# (default build/app/skyturret).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="${1:-$root/build/app/skyturret}"
out="$root/docs"
data="$(mktemp -d)"
boxes="$(mktemp -d)"
maps="$(mktemp -d)"
daily="$(mktemp -d)"
trap 'rm -rf "$data" "$boxes" "$maps" "$daily"' EXIT
mkdir -p "$out"
# The same seed, data and clock make the same pictures.
"$game" --headless --bot --seed 3 --data-dir "$data" --lang en --device-id screenshots01 \
  --clock 2026-06-01T12:00 --script - <<SCRIPT
until battle 10
wait 12
screenshot "$out/battle.png"
until results 1800
wait 3
screenshot "$out/results.png"
quit
SCRIPT
"$game" --headless --seed 7 --data-dir "$boxes" --lang en --device-id screenshots02 \
  --clock 2026-06-01T12:00 --script - <<SCRIPT
until mainMenu 10
call DailyReward.ActivateWin false
call FlyGUI.AddBox 2
tap Canvas/mainMenu/warehouseBtn
wait 2
tap Canvas/storeWindow/window/boxesPanel/Items2/boxBtn
wait 11
screenshot "$out/boxes.png"
quit
SCRIPT
"$game" --headless --seed 7 --data-dir "$maps" --lang en --device-id screenshots03 \
  --clock 2026-06-01T12:00 --script - <<SCRIPT
until mainMenu 10
call DailyReward.ActivateWin false
wait 1.5
screenshot "$out/menu.png"
tap Canvas/mainMenu/mapBtn
wait 2
screenshot "$out/maps.png"
quit
SCRIPT
"$game" --headless --seed 7 --data-dir "$boxes" --lang en --device-id screenshots02 \
  --clock 2026-06-01T12:00 --script - <<SCRIPT
until mainMenu 10
call DailyReward.ActivateWin false
call Mission_Controller.AddProgress 0
call Mission_Controller.AddProgress 0
call Mission_Controller.AddProgress 0
call Mission_Controller.RemoveMission 2
call Mission_Btn_Controller.UpdateSingle
tap Canvas/mainMenu/questBtn
wait 1
screenshot "$out/quests.png"
quit
SCRIPT
"$game" --headless --seed 7 --data-dir "$maps" --lang en --device-id screenshots03 \
  --clock 2026-06-01T12:00 --script - <<SCRIPT
until mainMenu 10
call DailyReward.ActivateWin false
tap Canvas/mainMenu/settingsBtn
wait 1
screenshot "$out/settings.png"
quit
SCRIPT
# The calendar of a player's third day: two days collected, today's waiting.
for day in 30 31; do
  "$game" --headless --seed 7 --data-dir "$daily" --lang en --device-id screenshots04 \
    --clock 2026-05-${day}T12:00 --server none --script - <<SCRIPT
until mainMenu 10
wait 1
tap Canvas/rewardPanel/rewWin/cells/Day$((day - 29))/myBtn
wait 3
quit
SCRIPT
done
"$game" --headless --seed 7 --data-dir "$daily" --lang en --device-id screenshots04 \
  --clock 2026-06-01T12:00 --server none --script - <<SCRIPT
until mainMenu 10
wait 1.5
screenshot "$out/daily.png"
quit
SCRIPT
