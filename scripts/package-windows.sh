#!/usr/bin/env bash
# Builds the Windows program (release, no tests) into build/package-windows/ and zips it
# for download: build/package/populationsdynamik-<version>-windows-x86_64.zip holds
# populationsdynamik.exe, LICENSE.txt and LIESMICH.txt, the texts with Windows' line
# ends. scripts/package.sh --windows runs this.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-mingw-w64-x86-64-posix zip
name=populationsdynamik
version=$(sed -n 's/^project(populationsdynamik VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
build=build/package-windows
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/windows-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DPOPULATIONSDYNAMIK_TESTS=OFF -DPOPULATIONSDYNAMIK_BENCHMARKS=OFF -DPOPULATIONSDYNAMIK_SANITIZE=OFF \
  -DPOPULATIONSDYNAMIK_ARITHMETIC=x87 -DPOPULATIONSDYNAMIK_WINDOW=OFF -DPOPULATIONSDYNAMIK_HARDEN=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}" --target $name >/dev/null

stage=$build/zip
rm -rf "$stage"
mkdir -p "$stage" build/package
x86_64-w64-mingw32-strip -o "$stage/$name.exe" "$build/$name.exe"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
sed 's/$/\r/' dist/LIESMICH.txt >"$stage/LIESMICH.txt"
zip_file=$PWD/build/package/$name-$version-windows-x86_64.zip
rm -f "$zip_file"
(cd "$stage" && zip -q -X "$zip_file" $name.exe LICENSE.txt LIESMICH.txt)
echo "build/package/${zip_file##*/}"
