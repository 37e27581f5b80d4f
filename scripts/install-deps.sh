#!/usr/bin/env bash
# Installs everything the project needs to build, test and benchmark, from Debian's packages.
# Idempotent: packages already present are left alone, and apt-get runs only when one is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  zlib1g-dev libdeflate-dev libdw1
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libassimp-dev assimp-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  zip unzip pngquant imagemagick python3 time bc
  xvfb xdotool
  locales
  fonts-dejavu-core
  scdoc desktop-file-utils dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
