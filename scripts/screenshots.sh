#!/usr/bin/env bash
# Remakes the README's pictures: docs/window.png, the program drawing a chaotic
# predator-prey orbit in its window on a virtual X server; docs/windows.png, the Windows
# program drawing it in its window under wine there (in the wine prefix that
# scripts/cross.sh windows makes); docs/sixel.png, the same orbit in xterm as a VT340 on
# that server, drawn in sixel; and docs/terminal.png, the same orbit drawn in a terminal
# (tmux), captured as text and rendered cell by cell.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the pictures need the rest.
scripts/setup.sh x11-apps xdotool imagemagick tmux python3 xterm

scripts/configure.sh release
cmake --build build/release -j"$(nproc)" --target populationsdynamik >/dev/null
bin=$PWD/build/release/populationsdynamik
mkdir -p docs

work=$(mktemp -d)
xvfb="" program="" tmux_socket="populationsdynamik-screenshots-$$"
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# a b c d e f, start x y, xmin xmax ymin ymax: stays in 0.5..1.5 x -0.1..0.5 for good.
printf '%s\n' 2.92 -1.74 0.24 0 0.44 0.87 0.3 0.4 0.5 1.5 -0.1 0.5 >"$work/input"
settle=3 # seconds for the attractor to fill in

# Waits up to 30 s for a command to succeed.
await() {
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  echo "timed out: $*" >&2
  return 1
}

# The window, on a display number the server picks.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
await grep -q . "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
setsid "$bin" <"$work/input" >/dev/null 2>&1 & # no terminal: the window is the keyboard
program=$!
window=""
find_window() { window=$(xdotool search --name '^Populationsdynamik$' 2>/dev/null | head -n1) && [ -n "$window" ]; }
await find_window
sleep "$settle"
xwd -silent -id "$window" | convert xwd:- docs/window.png
xdotool key --window "$window" q 2>/dev/null || true
await bash -c "! kill -0 $program 2>/dev/null"
program=""

# The Windows program, in a wine session of its own: wine's desktop keeps the size of the
# first display that a session names.
export WINEPREFIX=$PWD/build/wine
[ -f "$WINEPREFIX/system.reg" ] || { echo "screenshots.sh: scripts/cross.sh windows makes $WINEPREFIX" >&2; exit 1; }
scripts/package.sh --windows >/dev/null
wineserver -k 2>/dev/null || true
POPULATIONSDYNAMIK_WINE_DISPLAY=$DISPLAY setsid platform/windows/wine.sh build/package-windows/populationsdynamik.exe \
  <"$work/input" >/dev/null 2>&1 &
program=$!
await find_window
sleep "$settle"
xwd -silent -id "$window" | convert xwd:- docs/windows.png
xdotool windowfocus "$window" key q 2>/dev/null || true # wine ignores sent events: typed
await bash -c "! kill -0 $program 2>/dev/null"
program=""
wineserver -k 2>/dev/null || true

# xterm as a VT340: 110 x 40 cells of 6 x 13 pixels hold the 640 x 480 screen.
xterm -ti vt340 -fn fixed -geometry 110x40 -T populationsdynamik-sixel \
  -e env -u DISPLAY sh -c '"$0" <"$1"' "$bin" "$work/input" 2>/dev/null &
program=$!
find_xterm() { window=$(xdotool search --name '^populationsdynamik-sixel$' 2>/dev/null | head -n1) && [ -n "$window" ]; }
await find_xterm
sleep "$settle"
xwd -silent -id "$window" | convert xwd:- docs/sixel.png
xdotool windowfocus "$window" key q 2>/dev/null || true # xterm ignores sent events: typed
await bash -c "! kill -0 $program 2>/dev/null"
program=""
kill "$xvfb"
xvfb=""
unset DISPLAY

# The terminal: 160 x 50 cells, so 320 x 200 pixels, with no status line.
echo 'set -g status off' >"$work/tmux.conf"
tmux -L "$tmux_socket" -f "$work/tmux.conf" new-session -d -x 160 -y 50 \
  "TERM=xterm-256color '$bin' <'$work/input'"
sleep "$settle"
tmux -L "$tmux_socket" capture-pane -e -p >"$work/capture"
tmux -L "$tmux_socket" send-keys q
await bash -c "! tmux -L '$tmux_socket' has-session 2>/dev/null"

# Each cell 8 x 16 pixels; a braille dot a 2 x 2 square, in the classic VGA colours.
python3 - "$work/capture" docs/terminal.png <<'EOF'
import re, struct, sys, zlib

# ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white), bright ones after.
palette = [0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
           0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF]
default = 7
cell_w, cell_h = 8, 16
# Braille dot bits: left column 0, 1, 2, 6 from the top, right column 3, 4, 5, 7.
dots = [(0, 0, 0), (1, 0, 1), (2, 0, 2), (6, 0, 3), (3, 1, 0), (4, 1, 1), (5, 1, 2), (7, 1, 3)]

lines = open(sys.argv[1], encoding="utf-8").read().split("\n")[:-1]
cols = 160
image = [[0] * (cols * cell_w) for _ in range(len(lines) * cell_h)]
for r, line in enumerate(lines):
    fg, c = default, 0
    for token in re.findall(r"\x1b\[[0-9;]*[A-Za-z]|.", line):
        if token.startswith("\x1b"):
            if token.endswith("m"):
                for p in (token[2:-1] or "0").split(";"):
                    n = int(p or 0)
                    if n in (0, 39):
                        fg = default
                    elif 30 <= n <= 37:
                        fg = n - 30
                    elif 90 <= n <= 97:
                        fg = n - 90 + 8
            continue
        code = ord(token) - 0x2800
        if 0 < code < 0x100 and c < cols:
            for bit, dx, dy in dots:
                if code >> bit & 1:
                    x0, y0 = c * cell_w + 2 + dx * 3, r * cell_h + 2 + dy * 4
                    for y in range(y0, y0 + 2):
                        for x in range(x0, x0 + 2):
                            image[y][x] = palette[fg]
        c += 1

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

raw = b"".join(b"\0" + b"".join(v.to_bytes(3, "big") for v in row) for row in image)
with open(sys.argv[2], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n")
    out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", cols * cell_w, len(image), 8, 2, 0, 0, 0)))
    out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
    out.write(chunk(b"IEND", b""))
EOF
echo "wrote docs/window.png, docs/windows.png, docs/sixel.png and docs/terminal.png"
