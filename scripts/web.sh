#!/usr/bin/env bash
# Builds the program as a web page into build/web (installing what is missing) and
# serves it at http://127.0.0.1:8000/ (PORT overrides).
#   scripts/web.sh --host ADDRESS  serves it at that address of this machine instead (or
#                                 HOST=ADDRESS), for a phone on the same network
#   scripts/web.sh --build        only builds
#   scripts/web.sh --screenshot   remakes docs/web.png and docs/phone.png, the page drawing
#                                 the README's orbit in a desktop's window and on a phone,
#                                 and docs/gallery/, the pictures of the page's examples
#   scripts/web.sh --bench        the page's benchmark in headless chromium, beside the
#                                 native x87 floor
set -euo pipefail
cd "$(dirname "$0")/.."
host=${HOST:-}
if [ "${1:-}" = --host ]; then
  [ $# -eq 2 ] || { echo "usage: scripts/web.sh --host ADDRESS" >&2; exit 2; }
  host=$2
  shift 2
fi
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
  -DPOPULATIONSDYNAMIK_TESTS=OFF -DPOPULATIONSDYNAMIK_BENCHMARKS=OFF -DWEB_OUTPUT_DIR="$PWD/build/web" 2>&1); then
  echo "$log" >&2
  exit 1
fi
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake --build build/emscripten -j"$jobs" --target populationsdynamik_site >/dev/null

case "$mode" in
  --build) ;;
  --bench)
    # The native floor from the benchmark's own build, then the page's benchmark module.
    scripts/configure.sh bench
    cmake --build build/bench -j"$jobs" --target populationsdynamik_bench >/dev/null
    build/bench/bench/populationsdynamik_bench --benchmark_filter='^BM_floor/' \
      --benchmark_out=build/bench/floor.json --benchmark_out_format=json >/dev/null 2>&1
    x87=$(node -e 'console.log(require("./build/bench/floor.json").benchmarks[0].items_per_second)')
    emcmake cmake -S . -B build/emscripten-bench -DCMAKE_BUILD_TYPE=Release \
      -DPOPULATIONSDYNAMIK_TESTS=OFF -DPOPULATIONSDYNAMIK_BENCHMARKS=ON \
      -DWEB_OUTPUT_DIR="$PWD/build/emscripten-bench/site" -DWEB_BENCH_OUTPUT_DIR="$PWD/build/web-bench" \
      >/dev/null 2>&1
    cmake --build build/emscripten-bench -j"$jobs" --target populationsdynamik_web_bench_site >/dev/null
    echo "x87 floor, native (steps/s)      $x87"
    node bench/web/run.mjs build/web-bench "$x87"
    ;;
  --screenshot)
    node tests/web/screenshot.mjs docs/web.png
    node tests/web/screenshot.mjs docs/phone.png --phone
    mkdir -p docs/gallery
    node tests/web/screenshot.mjs docs/gallery --gallery
    echo "wrote docs/web.png, docs/phone.png and docs/gallery/"
    ;;
  serve)
    if [ -n "$host" ]; then
      echo "Open the address below on a phone on the same network. Over plain http to it the"
      echo "page is no secure context: it runs, but not offline, not installed, no clipboard."
    fi
    exec node scripts/serve.mjs build/web "${PORT:-8000}" ${host:+"$host"}
    ;;
  *)
    echo "usage: scripts/web.sh [--build | --screenshot | --bench | --host ADDRESS]" >&2
    exit 2
    ;;
esac
