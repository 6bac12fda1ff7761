#!/usr/bin/env bash
# Builds the benchmark in a release build (build/bench) and runs it; arguments go to
# the benchmark binary (for example --benchmark_repetitions=3). With
# POPULATIONSDYNAMIK_ARITHMETIC=soft in the environment: the software extended type
# throughout, in build/bench-soft.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=build/bench
[ "${POPULATIONSDYNAMIK_ARITHMETIC:-auto}" = soft ] && dir=build/bench-soft
scripts/configure.sh "${dir#build/}"
cmake --build $dir -j"$(nproc)" --target populationsdynamik populationsdynamik_bench >/dev/null

# The map must be inlined into the drawing loop of the program itself, which the
# benchmark measures, and of the orbit child whose orbit it checks (its map is
# counted::fktX/fktY, behind a counting layer). grep reads all of objdump's output: with
# pipefail, grep -q would cut it short and the pipeline would fail whatever it found.
check_inlined() { # binary pattern loop
  local calls
  calls=$(objdump -d "$1" | grep -cE "call.*<$2" || true)
  if [ "$calls" -gt 0 ]; then
    echo "$(basename "$1"): $3 calls fktX/fktY out of line" >&2
    return 1
  else
    echo "$(basename "$1"): fktX/fktY inlined into $3"
  fi
}
check_inlined $dir/populationsdynamik '_Z4fkt[XY]dd' "the drawing loop"
check_inlined $dir/bench/orbit_child '(_Z4fkt[XY]dd|_ZN7counted4fkt[XY]Edd)' "the drawing loop"
# Likewise the floor beside it, or the ratio would flatter the loop.
check_inlined $dir/bench/populationsdynamik_bench '_ZN(11floor_model|16soft_floor_model)4fkt[XY]Edd' "the floor"
# With the x87, the program's speed also needs the map's operands loaded straight into
# it, with no register copies on the way from one step to the next: a change of the
# compiler or the source that brings them back fails here, before any figure.
if [ "$dir" = build/bench ]; then
  objdump -d --no-show-raw-insn $dir/populationsdynamik | awk -f scripts/drawing_loop_copies.awk
  echo "populationsdynamik: no x87 register copies nor calls in the drawing loop"
fi
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
exec $dir/bench/populationsdynamik_bench "$@"
