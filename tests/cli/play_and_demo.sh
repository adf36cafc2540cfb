#!/usr/bin/env bash
# play.sh keeps a relative --save path relative to where it was started, and the headless
# demo plays on its own fresh save, leaving a save named with --save as it was.
# Usage: play_and_demo.sh SOURCE_DIR CURBSIDE
set -euo pipefail
src="$1"
curbside="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

# play.sh, on a copy whose set-up, build tool and game are stand-ins that report where the
# game was started and with what.
mkdir -p "$work/repo/build" "$work/bin" "$work/elsewhere"
cp "$src/play.sh" "$work/repo/"
printf '#!/bin/sh\n' >"$work/repo/setup.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
printf '#!/bin/sh\necho "cwd=$(pwd) args=$*"\n' >"$work/repo/build/curbside"
chmod +x "$work/repo/setup.sh" "$work/bin/cmake" "$work/repo/build/curbside" "$work/repo/play.sh"
out="$(cd "$work/elsewhere" && PATH="$work/bin:$PATH" ../repo/play.sh --save my.db play 5)"
[ "$out" = "cwd=$work/elsewhere args=--save my.db play 5" ] || fail "play.sh ran the game as: $out"

# The demo on a save that is not a first run's.
save="$work/elsewhere/my.db"
"$curbside" --save "$save" save set int Coins 5000 >/dev/null
"$curbside" --save "$save" save set int TruckLevelNum 4 >/dev/null
out="$("$curbside" --headless --save "$save")" || fail "the demo failed on an existing save: $out"
grep -q "fresh save of its own" <<<"$out" || fail "the demo did not say which save it plays on"
grep -q "0 failed" <<<"$out" || fail "the demo's checks failed: $out"
dump="$("$curbside" --save "$save" save dump)"
grep -q "Coins.*5000" <<<"$dump" || fail "the named save changed: $dump"
grep -q "TruckLevelNum.*4" <<<"$dump" || fail "the named save changed: $dump"
echo "1 passed, 0 failed"
