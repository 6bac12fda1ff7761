#!/usr/bin/env bash
# Builds and runs every test: the release build (hardened, as the package is), a build
# with address and undefined-behaviour sanitizers, and one with the software extended
# type on x86; then the package's checks, the page, ARM64 under qemu, Windows under
# wine, WebAssembly.
# Every stage runs, whatever one before it gave; a summary ends the output, and the
# command fails where any stage did.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

build_and_test() { # build
  scripts/configure.sh "$1"
  cmake --build "build/$1" -j"$jobs"
  ctest --test-dir "build/$1" --output-on-failure --no-tests=error -j"$jobs"
}

# How each stage's output counts its tests, as sed expressions that print the numbers.
ctest_count='s/.* tests failed out of ([0-9]+).*/\1/p'
check_count='s/^(ok|FAILED)  .*/1/p'
node_count='s/^(ℹ|#) tests ([0-9]+)$/\2/p'

summary=()
failed=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Runs one stage, its output shown and kept; in the background and waited for, so that
# inside it a failing command still ends it.
stage() { # name count command...
  local name=$1 count=$2 start=$SECONDS status=0 tests
  shift 2
  echo "== $name"
  { "$@" 2>&1 | tee "$log"; } &
  wait $! || status=$?
  tests=$(sed -nE "$count" "$log" | awk '{ n += $1 } END { print n + 0 }')
  summary+=("$(printf '%-10s %6s tests %6ss  %s' "$name" "$tests" $((SECONDS - start)) \
    "$([ "$status" -eq 0 ] && echo passed || echo FAILED)")")
  [ "$status" -eq 0 ] || failed+=("$name")
}

for build in release sanitize soft; do
  stage "$build" "$ctest_count" build_and_test "$build"
done
stage package "$check_count" scripts/package.sh --check
stage web "$node_count" scripts/web-test.sh
stage aarch64 "$ctest_count" scripts/cross.sh aarch64
stage windows "$ctest_count" scripts/cross.sh windows
stage wasm "$ctest_count" scripts/wasm-test.sh

echo "== summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -eq 0 ]; then
  echo "all passed"
else
  echo "failed: ${failed[*]}"
  exit 1
fi
