#!/usr/bin/env bash
# Cross-builds the program (terminal screens only) and its tests for another CPU into
# build/<cpu>/ (the program is build/<cpu>/populationsdynamik) and runs the tests there
# under qemu-user, with the cross sysroot for the target's libraries. For Windows (x86-64),
# the same into build/windows/ under wine (scripts/cross-windows.sh).
#   scripts/cross.sh aarch64
#   scripts/cross.sh windows
set -euo pipefail
cd "$(dirname "$0")/.."
cpu=${1:-}
case "$cpu" in
  aarch64) debian_arch=arm64 ;;
  windows) exec scripts/cross-windows.sh ;;
  *) echo "usage: scripts/cross.sh aarch64|windows" >&2; exit 2 ;;
esac
triplet=$cpu-linux-gnu
jobs=${JOBS:-$(nproc)}
sysroot=/usr/$triplet

# The target's zlib is the Debian package of its architecture.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
dpkg --print-foreign-architectures | grep -qx "$debian_arch" || $sudo dpkg --add-architecture "$debian_arch"
scripts/setup.sh "zlib1g-dev:$debian_arch"

out=$PWD/build/$cpu
mkdir -p "$out"
# No binfmt_misc here: what is built for the target runs under qemu.
cat >"$out/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR $cpu)
set(CMAKE_C_COMPILER $triplet-gcc)
set(CMAKE_CXX_COMPILER $triplet-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-$cpu;-L;$sysroot)
set(CMAKE_FIND_ROOT_PATH $sysroot $out/googletest)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# GoogleTest for the target, from Debian's sources.
cmake -S /usr/src/googletest -B "$out/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$out/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$out/googletest" >/dev/null
cmake --build "$out/googletest-build" -j"$jobs" >/dev/null
cmake --install "$out/googletest-build" >/dev/null

cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$out/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DPOPULATIONSDYNAMIK_TESTS=ON -DPOPULATIONSDYNAMIK_BENCHMARKS=OFF -DPOPULATIONSDYNAMIK_SANITIZE=OFF \
  -DPOPULATIONSDYNAMIK_ARITHMETIC=auto -DPOPULATIONSDYNAMIK_WINDOW=OFF -DCMAKE_PREFIX_PATH="$out/googletest" >/dev/null
cmake --build "$out" -j"$jobs"
file "$out/populationsdynamik" | grep -q "ARM aarch64" || { echo "cross.sh: not built for $cpu" >&2; exit 1; }

# The tests of the model, the orbit, the arithmetic's 128-bit steps, its reference bits
# and the map's reference values, under the emulator (the -O0 comparison of the long
# orbits adds nothing there). (A test that starts the program forks under qemu, and
# qemu's child spins before its exec: those run in the native builds.)
ctest --test-dir "$out" --output-on-failure --no-tests=error -j"$jobs" -R '^(PopulationMap|Orbit|MapReference|WideArithmetic|SoftExtendedReference)\.'

# The real program for the target in a pseudo-terminal, driven by the native fault table.
scripts/configure.sh release
cmake --build build/release -j"$jobs" --target fault_table_test
POPULATIONSDYNAMIK_PROGRAM="qemu-$cpu -L $sysroot $out/populationsdynamik" build/release/tests/fault_table_test
