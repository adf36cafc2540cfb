#!/usr/bin/env bash
# Every folder the README names (`name/`) is there in the source tree.
# Usage: readme_folders.sh SOURCE_DIR
set -euo pipefail
src="$1"
missing=0
for folder in $(grep -o '`[a-z_]*/`' "$src/README.md" | tr -d '`' | sort -u); do
  [ -d "$src/$folder" ] || { echo "README names $folder, which is not there"; missing=1; }
done
if [ "$missing" -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit "$missing"
