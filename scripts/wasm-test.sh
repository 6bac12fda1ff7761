#!/usr/bin/env bash
# Builds the tests of the model, the orbit and the arithmetic for WebAssembly with
# emscripten (the software extended type, as the web page has it) into build/wasm/ and
# runs them under node.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Debian's emscripten finds its node packages (acorn) only on NODE_PATH.
NODE_PATH=$(dirname "$(dpkg -L node-acorn | grep -m1 '/acorn$')")
export NODE_PATH

out=build/wasm
gtest=/usr/src/googletest/googletest
mkdir -p "$out"
flags=(-std=c++17 -O2 -Wall -Wextra -ffp-contract=off -DPOPULATIONSDYNAMIK_ARITHMETIC=ARITHMETIC_SOFT -I. -I"$out" -I"$gtest/include")
link=(-sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)

compile() { # object source [flags...]
  local object=$1 source=$2
  shift 2
  em++ "${flags[@]}" "$@" -c "$source" -o "$object"
}

# GoogleTest once; the project's own files every time (their headers change).
[ -f "$out/gtest-all.o" ] || compile "$out/gtest-all.o" "$gtest/src/gtest-all.cc" -I"$gtest"
[ -f "$out/gtest_main.o" ] || compile "$out/gtest_main.o" "$gtest/src/gtest_main.cc"
compile "$out/fault.o" extended/fault.cpp
# An archive, so that a test with a fault reporter of its own links that one instead.
rm -f "$out/fault.a"
emar rcs "$out/fault.a" "$out/fault.o"
compile "$out/population.o" model/population.cpp
compile "$out/orbit.o" orbit/orbit.cpp
common=("$out/gtest-all.o" "$out/gtest_main.o" "$out/fault.a")

tests=(
  "population_test tests/population_test.cpp tests/extended/caught_faults.cpp $out/population.o"
  "reference_test tests/reference/reference_test.cpp $out/population.o"
  "orbit_test tests/orbit_test.cpp tests/fake_platform.cpp $out/orbit.o"
  "wide_test tests/extended/wide_test.cpp"
  "soft_extended_reference_test tests/extended/soft_extended_reference_test.cpp"
)
for t in "${tests[@]}"; do
  read -r -a parts <<<"$t"
  name=${parts[0]}
  echo "== $name (WebAssembly, node $(node --version))"
  em++ "${flags[@]}" "${link[@]}" "${parts[@]:1}" "${common[@]}" -o "$out/$name.js"
  # Without this node 20 tries fetch() for the module and fails to parse its URL.
  node --no-experimental-fetch "$out/$name.js"
done
