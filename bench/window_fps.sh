#!/usr/bin/env bash
# The full-load battle's frame rate in a real window on Mesa's CPU renderer
# with two threads, on an Xvfb display this script starts for it and stops
# after (whatever way the run ends):
#
#   bench/window_fps.sh [BUILD_DIR] [WINDOW_BENCH_OPTIONS...]
#
# e.g. bench/window_fps.sh build --seconds 20 (the adaptive resolution, as
# the game's window runs), or bench/window_fps.sh build --scale 1 (the 3D
# view at the window's own resolution, fixed). window_bench counts the
# frames of each second itself; Mesa's own frame counter (its HUD, not
# drawn, its figure written to a file every second) runs beside it, and its
# median is printed too, so both counts can be compared.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build="$1"; shift; fi
bench="$build/bench/window_bench"
[ -x "$bench" ] || { echo "window_fps: no $bench; build first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "window_fps: needs Xvfb (scripts/install-deps.sh installs it)" >&2; exit 1; }

tmp="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# A display number nobody uses: no socket and no lock file for it.
display=""
for n in $(seq 80 99); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "window_fps: no free display number from :80 to :99" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "window_fps: Xvfb did not start:" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
  sleep 0.05
done

export DISPLAY="$display" HOME="$tmp" XDG_CONFIG_HOME="$tmp/config" SDL_AUDIODRIVER=dummy
mkdir "$tmp/hud"
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}" GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=1 \
  GALLIUM_HUD_DUMP_DIR="$tmp/hud"
"$bench" "$@"
# Mesa's counter: one figure a second in hud/fps; the first covers the start.
[ -f "$tmp/hud/fps" ] || { echo "Mesa frame counter: no figures (not a Gallium driver?)"; exit 0; }
awk '{ v[++n] = $NF } END {
  m = 0; for (i = 2; i <= n; i++) v[++m] = v[i]; n = m
  if (n == 0) { print "Mesa frame counter: no figures"; exit }
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
  m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  printf "Mesa frame counter: median %.1f fps over %d seconds (the battle'"'"'s start and warm-up included)\n", m, n }' \
  "$tmp/hud/fps"
