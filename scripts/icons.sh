#!/usr/bin/env bash
# Remakes the icons of the menu entry (dist/icons/48x48.png and 256x256.png) and of the
# page (192x192.png and 512x512.png, the installed page's): an orbit drawn
# by the program's own map and drawing loop on the tests' recording platform.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/configure.sh icons
cmake --build build/icons -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target orbit_icon >/dev/null
for size in 48 192 256 512; do
  build/icons/dist/icons/orbit_icon "$size" >"dist/icons/${size}x${size}.png"
  echo "dist/icons/${size}x${size}.png"
done
