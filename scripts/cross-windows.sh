#!/usr/bin/env bash
# Cross-builds the program and its tests for 64-bit Windows into build/windows/ (the
# program is build/windows/populationsdynamik.exe) and tests them under wine: the unit
# tests through ctest, the real program driven from the Linux build, on wine's console
# and in its window on a virtual X server; and the zip of scripts/package.sh --windows.
# scripts/cross.sh windows runs this.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-mingw-w64-x86-64-posix wine wine64 fonts-wine zip unzip
jobs=${JOBS:-$(nproc)}
out=$PWD/build/windows
toolchain=$PWD/cmake/windows-x86_64.cmake
wine=$PWD/platform/windows/wine.sh

# GoogleTest for Windows, from Debian's sources.
if [ ! -f "$out/googletest/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$out/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF \
    -DCMAKE_INSTALL_PREFIX="$out/googletest" >/dev/null
  cmake --build "$out/googletest-build" -j"$jobs" >/dev/null
  cmake --install "$out/googletest-build" >/dev/null
fi

cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DPOPULATIONSDYNAMIK_TESTS=ON -DPOPULATIONSDYNAMIK_BENCHMARKS=OFF -DPOPULATIONSDYNAMIK_SANITIZE=OFF \
  -DPOPULATIONSDYNAMIK_ARITHMETIC=x87 -DPOPULATIONSDYNAMIK_WINDOW=OFF -DPOPULATIONSDYNAMIK_HARDEN=OFF \
  -DCMAKE_PREFIX_PATH="$out/googletest" >/dev/null
cmake --build "$out" -j"$jobs"
file "$out/populationsdynamik.exe" | grep -q "PE32+ executable.*x86-64" || { echo "cross-windows.sh: not built for Windows" >&2; exit 1; }
# Windows' own DLLs only: the C++ runtime and the threads are linked in.
for dll in $(x86_64-w64-mingw32-objdump -p "$out/populationsdynamik.exe" | sed -n 's/^\tDLL Name: //p'); do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | user32.dll | gdi32.dll) ;;
    *) echo "cross-windows.sh: the program needs $dll" >&2; exit 1 ;;
  esac
done

# A prefix of the project's own, made once. The crash debugger off: a faulting run
# reports its fault and nothing more.
export WINEPREFIX=$PWD/build/wine
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 300 "$wine" wineboot -i </dev/null
fi
timeout 120 "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
  </dev/null >/dev/null
# Windows on X without a window manager: wine draws their frames itself, and a window
# closes at once (a managed one waits two seconds for a manager's answer).
timeout 120 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null
# Their title bars' buttons are drawn in the Marlett font, which wine finds only there.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# One wine server for every run below, started and warmed once (else each run starts
# its own, seconds each), and stopped at the end. One still running (wineboot's, which
# would end soon) is stopped first, or the persistent one could not start.
timeout 60 wineserver -k 2>/dev/null || true
timeout 60 wineserver -p
trap 'WINEPREFIX=$WINEPREFIX timeout 60 wineserver -k || true' EXIT
timeout 120 "$wine" "$out/populationsdynamik.exe" --version </dev/null >/dev/null

# The unit tests that build for Windows, under wine.
ctest --test-dir "$out" --output-on-failure --no-tests=error -j"$jobs" --timeout 300
# The tests' own main passes the status of a failing case on, and ends its process
# without wine's exit, where glibc's loader can abort after a run that passed.
if WINDOWS_TEST_MAIN_FAIL=1 timeout 60 "$wine" "$out/tests/windows_test_main_test.exe" </dev/null >/dev/null; then
  echo "cross-windows.sh: a failing case ended its test run with status 0" >&2
  exit 1
fi
finalizers=$(timeout 60 env LD_DEBUG=files "$wine" "$out/tests/windows_test_main_test.exe" 2>&1 >/dev/null </dev/null |
  grep -c 'calling fini' || true)
if [ "$finalizers" -ne 0 ]; then
  echo "cross-windows.sh: a test run ended through wine's exit ($finalizers finalizers called)" >&2
  exit 1
fi

# --help and --version as the Linux build answers them, and the README's orbit drawn on
# the recording platform with the pixels of the Linux build.
scripts/configure.sh release
cmake --build build/release -j"$jobs" --target populationsdynamik orbit_pixels fault_table_test windows_program_test \
  windows_window_test
for argument in --help --version; do
  diff <(build/release/populationsdynamik "$argument") \
    <(timeout 60 "$wine" "$out/populationsdynamik.exe" "$argument" </dev/null | tr -d '\r')
done
readme_orbit=(2.92 -1.74 0.24 0 0.44 0.87 0.3 0.4 0.5 1.5 -0.1 0.5)
for steps in 1000 1000000; do
  cmp <(build/release/tests/orbit_pixels "${readme_orbit[@]}" "$steps") \
    <(timeout 120 "$wine" "$out/tests/orbit_pixels.exe" "${readme_orbit[@]}" "$steps" | tr -d '\r')
done

# The real program on wine's console, driven from the Linux build: the fault table, the
# umlauts, the wait of a console of its own, redirected input and output, and Ctrl-C.
export POPULATIONSDYNAMIK_PROGRAM="$wine $out/populationsdynamik.exe" POPULATIONSDYNAMIK_CONSOLE=wine
timeout 600 build/release/tests/fault_table_test
timeout 300 build/release/tests/windows_program_test

# The download: the zip holds the program, which answers as the one tested, and its texts.
zip=$(JOBS=$jobs scripts/package.sh --windows | tail -n 1)
unpacked=$out/unpacked
rm -rf "$unpacked"
unzip -q "$zip" -d "$unpacked"
[ "$(cd "$unpacked" && echo *)" = "LICENSE.txt LIESMICH.txt populationsdynamik.exe" ] ||
  { echo "cross-windows.sh: $zip holds $(cd "$unpacked" && echo *)" >&2; exit 1; }
diff <(build/release/populationsdynamik --version) \
  <(timeout 60 "$wine" "$unpacked/populationsdynamik.exe" --version </dev/null | tr -d '\r')

# Its window on a virtual X server: each test in a wine session of its own.
timeout 300 build/release/tests/windows_window_test
