#!/usr/bin/env bash
# Installs what building and testing Curbside needs, from Debian's packages. Safe to run again.
set -euo pipefail
packages=(g++ cmake make pkg-config libbox2d-dev nlohmann-json3-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libjpeg-dev libstb-dev
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core xvfb xauth
  clang-16 libclang-rt-16-dev llvm-16)
# The command-line tests count the system calls of a save dump.
packages+=(strace)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
