#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named as
# arguments, where any is missing; with --run first, only what building and running
# the program need.
set -euo pipefail

# Building and running: the compiler, CMake, the window's SDL2, zlib for the kitty images.
run_packages=(cmake g++ make pkg-config libsdl2-dev zlib1g-dev)
# The tests, the benchmark, the hardened build, the package's checks, the real terminals
# under a virtual X server, the web page in headless chromium, and the ARM64 build.
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb libx11-dev libxtst-dev
  locales
  dpkg-dev file lintian desktop-file-utils libglib2.0-bin mandoc
  xterm kitty tmux libgl1-mesa-dri fonts-dejavu-core
  emscripten node-acorn nodejs chromium
  qemu-user g++-aarch64-linux-gnu
)

packages=("${run_packages[@]}")
if [ "${1:-}" = --run ]; then
  shift
else
  packages+=("${test_packages[@]}")
fi
packages+=("$@")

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
