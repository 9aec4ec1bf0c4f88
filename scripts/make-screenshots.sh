#!/usr/bin/env bash
# Makes the README's pictures: the game, headless, photographs a battle the
# bot is playing and that battle's results, and then, on a fresh data
# folder, the box store at the end of a big box's reveal and the quest window
# with a quest to collect and an empty slot, on another the main menu, the
# map window and the settings of a new pilot, and on a third the calendar of
# a player's third day, a rewarded video over a battle, and the premium
# window with the prices of a local server's sandbox store, at 1280x720, into
# docs/. The calendar that a new day opens over the menu is closed first:
# these pictures are of the rest. The ad and premium pictures each start the
# server built beside the game on a free loopback port and stop it after.
# Needs a built game and server (scripts/build.sh); the first argument is the
# game's path (default build/app/skyturret).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="${1:-$root/build/app/skyturret}"
out="$root/docs"
data="$(mktemp -d)"
boxes="$(mktemp -d)"
maps="$(mktemp -d)"
daily="$(mktemp -d)"
ads="$(mktemp -d)"
premium="$(mktemp -d)"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=""
}
trap 'stop_server; rm -rf "$data" "$boxes" "$maps" "$daily" "$ads" "$premium"' EXIT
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
# A rewarded video over a battle the bot plays, two and a half seconds in: the
# game takes its house ad from a local server on a port the server picks.
server="$(dirname "$game")/../server/skyturret-server"
"$server" --db "$ads/server.sqlite" --port 0 >"$ads/server.out" 2>"$ads/server.err" &
server_pid=$!
for _ in $(seq 100); do grep -q '^listening on ' "$ads/server.out" 2>/dev/null && break; sleep 0.1; done
address="$(sed -n 's/^listening on //p' "$ads/server.out" | head -1)"
[ -n "$address" ] || { echo "make-screenshots: the server did not start" >&2; cat "$ads/server.err" >&2; exit 1; }
play "$ads" 05 2026-06-01T12:00 --bot --seed 3 --server "http://$address/" <<SCRIPT
until battle 10
online
wait 6
call YandexAds.ShowRewardedVideo 10
frames 150
screenshot "$out/ad.png"
quit
SCRIPT
stop_server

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
stop_server
