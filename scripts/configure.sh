#!/usr/bin/env bash
# Configures the build folder build/NAME with every option stated, so that no option one
# script chose stays in the cache for another:
#   scripts/configure.sh run         the program alone, as scripts/run.sh builds it
#   scripts/configure.sh release     the program and its tests (x87 arithmetic on x86), with
#                                    Debian's hardening flags as the package has them
#   scripts/configure.sh sanitize    the same under address and undefined-behaviour sanitizers
#   scripts/configure.sh soft        the same with the software extended type
#   scripts/configure.sh bench       the program and the benchmark, the program built as
#                                    the release (hardened), since the benchmark measures it
#   scripts/configure.sh bench-soft  the same with the software extended type
#   scripts/configure.sh icons       the program's icons (they draw on the tests' platform)
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-}
options=(-DCMAKE_BUILD_TYPE=Release -DPOPULATIONSDYNAMIK_TESTS=ON -DPOPULATIONSDYNAMIK_BENCHMARKS=OFF
  -DPOPULATIONSDYNAMIK_SANITIZE=OFF -DPOPULATIONSDYNAMIK_ARITHMETIC=auto -DPOPULATIONSDYNAMIK_WINDOW=ON
  -DPOPULATIONSDYNAMIK_HARDEN=OFF)
# A later -D of the same name wins.
case "$name" in
  run) options+=(-DPOPULATIONSDYNAMIK_TESTS=OFF) ;;
  release) options+=(-DPOPULATIONSDYNAMIK_HARDEN=ON) ;;
  icons) ;;
  sanitize) options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOPULATIONSDYNAMIK_SANITIZE=ON) ;;
  soft) options+=(-DPOPULATIONSDYNAMIK_ARITHMETIC=soft) ;;
  bench) options+=(-DPOPULATIONSDYNAMIK_TESTS=OFF -DPOPULATIONSDYNAMIK_BENCHMARKS=ON -DPOPULATIONSDYNAMIK_HARDEN=ON) ;;
  bench-soft) options+=(-DPOPULATIONSDYNAMIK_TESTS=OFF -DPOPULATIONSDYNAMIK_BENCHMARKS=ON
    -DPOPULATIONSDYNAMIK_ARITHMETIC=soft -DPOPULATIONSDYNAMIK_HARDEN=ON) ;;
  *) echo "usage: scripts/configure.sh run|release|sanitize|soft|bench|bench-soft|icons" >&2; exit 2 ;;
esac
cmake -S . -B "build/$name" "${options[@]}" >/dev/null
