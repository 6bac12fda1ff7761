#!/usr/bin/env bash
# Builds the program (installing what is missing for that alone) in build/run, without
# the tests, and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run
scripts/configure.sh run
cmake --build build/run -j"$(nproc)" --target populationsdynamik >/dev/null
exec build/run/populationsdynamik
