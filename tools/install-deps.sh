#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests, the demo and CI need: every tool
# the Makefile and .ci/run call comes from one of them or from an essential package
# (tests/ci/install_list_test.py checks it). `install-deps.sh --list` prints them.
# Skips apt entirely when everything is already present, so repeated runs are quick.
set -euo pipefail
packages=(
  build-essential make cmake ninja-build ccache pkg-config python3 git
  libgtest-dev libgmock-dev libbenchmark-dev
  libluajit-5.1-dev libsdl2-dev libx11-dev libglew-dev libgl-dev
  libminizip-dev zlib1g-dev libpng-dev libjpeg-dev libstb-dev
  libvorbis-dev libogg-dev libenet-dev libcurl4-openssl-dev
  libbullet-dev libopenal-dev libopenal1
  libfreetype-dev fonts-liberation
  xvfb xauth libgl1-mesa-dri mesa-utils
  clang-14 libclang-rt-14-dev zip
  clang-format-14 clang-tidy-14
)
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
# One query for all; a package dpkg has never heard of is left out of its answer (and
# makes it fail, as does a machine with none of them installed).
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  grep ' install ok installed$' | cut -d' ' -f1 | tr '\n' ' ' || true) "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
