#!/usr/bin/env bash
# Builds the program (installing what is missing) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/configure.sh release
cmake --build build/release -j"$(nproc)" --target populationsdynamik >/dev/null
exec build/release/populationsdynamik
