#!/usr/bin/env bash
# Builds the tests that need no platform (the model, the orbit, the arithmetic) for
# WebAssembly with emscripten into build/wasm/, beside the page, and runs them with ctest
# under node.
set -euo pipefail
cd "$(dirname "$0")/.."
# The page's packages, which the build's page needs, as package-lock.json pins them.
scripts/web.sh --build
# Debian's emscripten finds its node packages (acorn) only on NODE_PATH.
NODE_PATH=$(dirname "$(dpkg -L node-acorn | grep -m1 '/acorn$')")
export NODE_PATH

out=$PWD/build/wasm
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
# GoogleTest for WebAssembly, from Debian's sources, as scripts/cross.sh builds it for
# another CPU; without threads, which the tests under node do without.
emcmake cmake -S /usr/src/googletest -B "$out/googletest-build" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
  -Dgtest_disable_pthreads=ON -DCMAKE_INSTALL_PREFIX="$out/googletest" >/dev/null
cmake --build "$out/googletest-build" -j"$jobs" >/dev/null
cmake --install "$out/googletest-build" >/dev/null

# node 20 without --no-experimental-fetch tries fetch() for the module and fails to
# parse its URL.
emcmake cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DPOPULATIONSDYNAMIK_TESTS=ON \
  -DPOPULATIONSDYNAMIK_BENCHMARKS=OFF -DPOPULATIONSDYNAMIK_SANITIZE=OFF -DPOPULATIONSDYNAMIK_ARITHMETIC=auto \
  -DWEB_OUTPUT_DIR="$out/site" -DGTest_DIR="$out/googletest/lib/cmake/GTest" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node);--no-experimental-fetch" >/dev/null
cmake --build "$out" -j"$jobs"
echo "== WebAssembly tests (node $(node --version))"
ctest --test-dir "$out" --output-on-failure --no-tests=error -j"$jobs"
