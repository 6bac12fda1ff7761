#!/usr/bin/env bash
# Runs a Windows program under wine in the project's own prefix, quietly and without
# the offers a fresh prefix makes (Mono, Gecko): ctest's emulator for the Windows build,
# and the way the tests start the program. scripts/cross.sh windows prepares the prefix.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$0")/../.." && pwd)/build/wine}
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Console programs: nothing of wine's may open on a desktop, but on the X display that
# POPULATIONSDYNAMIK_WINE_DISPLAY names (the window's tests).
unset DISPLAY WAYLAND_DISPLAY
if [ -n "${POPULATIONSDYNAMIK_WINE_DISPLAY-}" ]; then
  export DISPLAY=$POPULATIONSDYNAMIK_WINE_DISPLAY
fi
exec wine "$@"
