#!/usr/bin/env bash
# Builds and runs every test: the release build (hardened, as the package is), a build
# with address and undefined-behaviour sanitizers, and one with the software extended
# type on x86.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
for build in release sanitize soft; do
  flags=(-DCMAKE_BUILD_TYPE=Release)
  [ "$build" = release ] && flags+=(-DPOPULATIONSDYNAMIK_HARDEN=ON)
  [ "$build" = sanitize ] && flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOPULATIONSDYNAMIK_SANITIZE=ON)
  [ "$build" = soft ] && flags+=(-DPOPULATIONSDYNAMIK_SOFT_EXTENDED=ON)
  echo "== $build build"
  cmake -S . -B "build/$build" "${flags[@]}" >/dev/null
  cmake --build "build/$build" -j"$jobs"
  ctest --test-dir "build/$build" --output-on-failure -j"$jobs"
done
scripts/package.sh --check
scripts/web-test.sh
scripts/cross.sh aarch64
scripts/wasm-test.sh
