#!/usr/bin/env bash
# Plays a recorded input (the menu, then a level played) in a real window under Xvfb, lets
# the window write down what it played, replays that headless and compares the saved states.
# A third argument is a line the saved state must hold at the end ("int TruckLevelNumucak 2"),
# so a play that went wrong in both alike does not pass.
set -euo pipefail
exe=$1
rec=$2
expect=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_DATA_HOME=$work/data SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 1280x720x24" \
  "$exe" --save "$work/window.db" replay "$rec" --record "$work/again.rec" > "$work/window.log"
grep -q "^Window open" "$work/window.log" || { cat "$work/window.log"; echo "no window opened"; exit 1; }
"$exe" --save "$work/headless.db" replay "$work/again.rec" --headless
"$exe" --save "$work/window.db" save dump > "$work/window.txt"
"$exe" --save "$work/headless.db" save dump > "$work/headless.txt"
diff "$work/window.txt" "$work/headless.txt"
if [ -n "$expect" ] && ! grep -qxF "$expect" "$work/window.txt"; then
  cat "$work/window.txt"
  echo "the saved state does not hold: $expect"
  exit 1
fi
echo "the window's play and its headless replay end with the same save"
