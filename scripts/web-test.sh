#!/usr/bin/env bash
# The page's tests: builds the page (scripts/web.sh --build) and the native lister of
# the pixels orbit() draws, then runs the page in headless chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web.sh --build
scripts/configure.sh release
cmake --build build/release -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target orbit_pixels >/dev/null
echo "== web page"
ORBIT_PIXELS="$PWD/build/release/tests/orbit_pixels" node --test tests/web/
