#!/usr/bin/env bash
# Builds and runs every test: the release build (hardened, as the package is), a build
# with address and undefined-behaviour sanitizers, and one with the software extended
# type on x86.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
for build in release sanitize soft; do
  echo "== $build build"
  scripts/configure.sh "$build"
  cmake --build "build/$build" -j"$jobs"
  ctest --test-dir "build/$build" --output-on-failure --no-tests=error -j"$jobs"
done
scripts/package.sh --check
scripts/web-test.sh
scripts/cross.sh aarch64
scripts/cross.sh windows
scripts/wasm-test.sh
