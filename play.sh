#!/usr/bin/env bash
# Sets up, builds and starts the game. The game runs in the folder this was started from, so
# a relative path such as `--save my.db` means the same as it would to build/curbside there.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
(
  cd "$here"
  ./setup.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target curbside
)
exec "$here/build/curbside" "$@"
