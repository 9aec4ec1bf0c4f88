#!/usr/bin/env bash
# Makes the README's pictures: the game, headless, photographs a battle the
# bot is playing and that battle's results, and then, on a fresh data
# folder, the box store at the end of a big box's reveal and the quest window
# with a quest to collect and an empty slot, on another the main menu, the
# map window and the settings of a new pilot, and on a third the calendar of
# a player's third day, and the premium window with the prices of a local
# server's sandbox store (started here on a free loopback port and stopped
# after), at 1280x720, into docs/. The calendar that a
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
premium="$(mktemp -d)"
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$data" "$boxes" "$maps" "$daily" "$premium"' EXIT
mkdir -p "$out"
# The same seed, data and clock make the same pictures. play FOLDER ID DATE
# [options...] runs the game headless on a data folder with the script on
# standard input.
play() {
  local folder="$1" id="$2" date="$3"
  shift 3
  "$game" --headless --data-dir "$folder" --lang en --device-id "screenshots$id" --clock "$date" "$@" --script -
}
play "$data" 01 2026-06-01T12:00 --bot --seed 3 <<SCRIPT
until battle 10
wait 12
screenshot "$out/battle.png"
until results 1800
wait 3
screenshot "$out/results.png"
quit
SCRIPT
play "$boxes" 02 2026-06-01T12:00 --seed 7 <<SCRIPT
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
play "$maps" 03 2026-06-01T12:00 --seed 7 <<SCRIPT
until mainMenu 10
call DailyReward.ActivateWin false
wait 1.5
screenshot "$out/menu.png"
tap Canvas/mainMenu/mapBtn
wait 2
screenshot "$out/maps.png"
tap Canvas/mapWindow/window/closeBtn
tap Canvas/mainMenu/settingsBtn
wait 1
screenshot "$out/settings.png"
quit
SCRIPT
play "$boxes" 02 2026-06-01T12:00 --seed 7 <<SCRIPT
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
# The calendar of a player's third day: two days collected, today's waiting.
for day in 1 2; do
  play "$daily" 04 2026-05-$((day + 29))T12:00 --seed 7 --server none <<SCRIPT
until mainMenu 10
wait 1
tap Canvas/rewardPanel/rewWin/cells/Day$day/myBtn
wait 3
quit
SCRIPT
done
play "$daily" 04 2026-06-01T12:00 --seed 7 --server none <<SCRIPT
until mainMenu 10
wait 1.5
screenshot "$out/daily.png"
quit
SCRIPT
# The server beside the game: its build folder's, on a port it picks.
server="$(dirname "$game")/../server/skyturret-server"
key="$("$server" --db "$premium/server.sqlite" --print-store-public-key)"
"$server" --db "$premium/server.sqlite" --port 0 >"$premium/server.log" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$premium/server.log")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "make-screenshots: the server did not start: $(cat "$premium/server.log")" >&2; exit 1; }
play "$premium" 05 2026-06-01T12:00 --seed 7 --server "http://127.0.0.1:$port/" --store-public-key "$key" <<SCRIPT
until mainMenu 10
call DailyReward.ActivateWin false
online
tap Canvas/mainMenu/premiumBtn
online
wait 1.5
screenshot "$out/premium.png"
quit
SCRIPT
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=""
