#!/usr/bin/env bash
# CPU time (user + system) per process of the headless game from exec to its
# exit at the interactive main menu:
#
#   bench/headless_start.sh [BUILD_DIR] [RUNS]
#
# Each run is `skyturret --headless --script -` with a script that waits
# until the main menu takes input and quits. "first start" runs each on a
# fresh data folder (the store and the pilot are made, the daily calendar
# opens); "later start" runs on one folder the first start made. The figure
# is the mean over RUNS processes (default 20) as the kernel counts their
# CPU; the boot's seconds are game time, so no waiting is counted. The
# machine's load moves it: repeat and report the range.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-20}"
game="$build/app/skyturret"
[ -x "$game" ] || { echo "headless_start: no $game; build first" >&2; exit 1; }
case "$runs" in '' | *[!0-9]* | 0) echo "headless_start: RUNS is a whole number above 0" >&2; exit 2 ;; esac

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
script=$'until mainMenu 10\nquit\n'

start() {
  "$game" --headless --server none --data-dir "$1" --lang en --device-id benchmark0001 --script - \
    <<<"$script" >/dev/null 2>&1 || { echo "headless_start: the game did not reach the menu" >&2; exit 1; }
}

# The children's CPU time of a subshell that ran only the game, from `times`
# (second line: children's user and system time, as 0m0.123s).
children_ms() {
  awk 'NR == 2 {
    total = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); total += p[1] * 60 + p[2] }
    printf "%.1f", total * 1000 }'
}

first_ms="$( (for i in $(seq "$runs"); do start "$tmp/fresh$i"; done; times) | children_ms)"
kept="$tmp/kept"
start "$kept"
later_ms="$( (for i in $(seq "$runs"); do start "$kept"; done; times) | children_ms)"

awk -v f="$first_ms" -v l="$later_ms" -v n="$runs" 'BEGIN {
  printf "first start (fresh data folder): %.1f ms CPU per process (%d runs)\n", f / n, n
  printf "later start (kept data folder):  %.1f ms CPU per process (%d runs)\n", l / n, n }'
