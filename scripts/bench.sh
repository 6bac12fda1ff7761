#!/usr/bin/env bash
# Builds the benchmark in a release build (build/bench) and runs it; arguments go to
# the benchmark binary (for example --benchmark_repetitions=3).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DPOPULATIONSDYNAMIK_BENCHMARKS=ON \
  -DPOPULATIONSDYNAMIK_TESTS=OFF >/dev/null
cmake --build build/bench -j"$(nproc)" --target populationsdynamik populationsdynamik_bench >/dev/null

# The map must be inlined into the drawing loop of the program itself, not only here.
if objdump -d build/bench/populationsdynamik | grep -qE 'call.*<_Z4fkt[XY]dd'; then
  echo "populationsdynamik: the drawing loop calls fktX/fktY out of line" >&2
else
  echo "populationsdynamik: fktX/fktY inlined into the drawing loop"
fi
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
exec build/bench/bench/populationsdynamik_bench "$@"
