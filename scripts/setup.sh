#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named as
# arguments, where any is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb libx11-dev libxtst-dev
  locales
  dpkg-dev file lintian desktop-file-utils libglib2.0-bin mandoc
  zlib1g-dev
  xterm kitty tmux libgl1-mesa-dri fonts-dejavu-core
  emscripten node-acorn nodejs chromium
  qemu-user g++-aarch64-linux-gnu
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
