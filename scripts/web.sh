#!/usr/bin/env bash
# Builds the program as a web page into build/web (installing what is missing) and
# serves it at http://127.0.0.1:8000/ (PORT overrides).
#   scripts/web.sh --build   only builds
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-serve}
scripts/setup.sh
command -v npm >/dev/null || scripts/setup.sh npm
# Debian's emscripten finds its node packages (acorn) only here.
export NODE_PATH=/usr/share/nodejs
# The page's JavaScript packages, as package-lock.json pins them.
if ! npm ls --silent >/dev/null 2>&1; then
  npm ci --no-audit --no-fund --silent
fi

# emcmake names the command it runs: shown only when it fails.
if ! log=$(emcmake cmake -S . -B build/emscripten -DCMAKE_BUILD_TYPE=Release \
  -DPOPULATIONSDYNAMIK_TESTS=OFF -DWEB_OUTPUT_DIR="$PWD/build/web" 2>&1); then
  echo "$log" >&2
  exit 1
fi
cmake --build build/emscripten -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target populationsdynamik >/dev/null

case "$mode" in
  --build) ;;
  serve)
    exec node platform/web/serve.mjs build/web "${PORT:-8000}"
    ;;
  *)
    echo "usage: scripts/web.sh [--build]" >&2
    exit 2
    ;;
esac
