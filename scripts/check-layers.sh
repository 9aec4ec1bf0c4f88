#!/usr/bin/env bash
# Fails when a layer includes code of a layer above it: the engine layer
# (platform/ and platform/sdl/) knows nothing of the game, and the game's
# subsystems know nothing of the program around them (app/) or of the scene
# that wires them, but for the scene itself.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

status=0
check() {  # check WHAT DIRS... -- FORBIDDEN-PREFIXES...
  local what="$1"; shift
  local dirs=()
  while [ "$1" != "--" ]; do dirs+=("$1"); shift; done
  shift
  local pattern
  pattern="^#include \"($(IFS='|'; echo "$*"))/"
  local hits
  hits="$(grep -rnE "$pattern" "${dirs[@]}" --include='*.h' --include='*.cpp' || true)"
  if [ -n "$hits" ]; then
    echo "layers: $what" >&2
    echo "$hits" >&2
    status=1
  fi
}

check "the engine layer includes game code" platform -- shell battle progression meta online ads scene app
check "a game subsystem includes the program or the scene" shell battle progression meta online ads -- app scene
check "the scene includes the program" scene -- app

[ "$status" -eq 0 ] && echo "layers: the engine knows no game code; the subsystems know no program"
exit "$status"
