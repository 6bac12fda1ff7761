#!/usr/bin/env bash
# Builds the Debian package build/package/populationsdynamik_<version>_<arch>.deb
# (release, hardened, prefix /usr; no tests, benchmark or sanitizers).
# With --check it then checks the package as Debian and a user meet it, and fails
# unless every check passes. With --windows it builds the Windows program instead
# (MinGW-w64) and puts it in build/package/populationsdynamik-<version>-windows-x86_64.zip
# with the licence and LIESMICH.txt, as a download for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
case "${1-}" in
  --check) check=true ;;
  --windows) exec scripts/package-windows.sh ;;
  "") ;;
  *) echo "usage: scripts/package.sh [--check | --windows]" >&2; exit 2 ;;
esac

# Among them dpkg-dev and file, without which CPack quietly writes no dependencies.
scripts/setup.sh

build=build/package
rm -f "$build"/*.deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPOPULATIONSDYNAMIK_TESTS=OFF -DPOPULATIONSDYNAMIK_BENCHMARKS=OFF \
  -DPOPULATIONSDYNAMIK_SANITIZE=OFF -DPOPULATIONSDYNAMIK_HARDEN=ON >/dev/null
cmake --build "$build" -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" >/dev/null
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
debs=("$build"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package: no single .deb in $build" >&2; exit 1; }
deb=${debs[0]}
echo "$deb"
$check || exit 0

name=populationsdynamik
version=$(sed -n 's/^project(populationsdynamik VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
expected_files=(
  /usr/bin/$name
  /usr/libexec/$name/menu
  /usr/share/applications/$name.desktop
  /usr/share/doc/$name/changelog.gz
  /usr/share/doc/$name/copyright
  /usr/share/icons/hicolor/256x256/apps/$name.png
  /usr/share/icons/hicolor/48x48/apps/$name.png
  /usr/share/man/man1/$name.1.gz
)

work=$(mktemp -d)
root=$work/root
# Prefixes with what sh and the menu entry's Exec key must quote or escape, installed
# to for real (no DESTDIR), so that the paths their files name exist. GLib takes the
# entry's command for a file without undoing %%, so gio launch gets the one without %.
spaced="$work/a prefix \"1\" \`2\` \$3 '4' (5)"
odd="$spaced 100%"
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
# Runs one check; its output is shown only when it fails.
run_check() {
  local what=$1
  shift
  if "$@" >"$work/log" 2>&1; then
    passed=$((passed + 1))
    echo "ok      $what"
  else
    failed=$((failed + 1))
    echo "FAILED  $what"
    sed 's/^/        /' "$work/log"
  fi
}

# Succeeds when the command prints nothing at all (and exits 0).
silent() {
  local out code=0
  out=$("$@" 2>&1) || code=$?
  printf '%s\n' "$out"
  [ "$code" -eq 0 ] && [ -z "$out" ]
}

versions_agree() {
  local package changelog manual
  package=$(dpkg-deb -f "$deb" Version)
  changelog=$(zcat "$root/usr/share/doc/$name/changelog.gz" | sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p')
  manual=$(mandoc -T ascii "$root/usr/share/man/man1/$name.1.gz" | tail -n 1)
  echo "CMakeLists.txt $version, package $package, changelog $changelog, manual page: $manual"
  [ -n "$version" ] && [ "$package" = "$version" ] && [ "$changelog" = "$version" ] &&
    [[ "$manual" == *"$name $version"* ]] && [ "$deb" = "$build/${name}_${version}_$(dpkg --print-architecture).deb" ]
}

# lintian knows no tag for a missing stack protector: the program's calls to its check tell.
hardened() {
  local tags
  tags=$(lintian -I "$deb" | grep hardening || true)
  echo "$tags"
  [ -z "$tags" ] && dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/$name >"$work/program" &&
    nm -D --undefined-only "$work/program" | grep -q ' __stack_chk_fail@'
}

depends_on_the_runtime_only() {
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  [[ ", $depends" == *", libsdl2-2.0-0 "* || ", $depends," == *", libsdl2-2.0-0,"* ]] &&
    [[ "$depends" != *-dev* ]]
}

install_into_scratch_root() {
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  : >"$root/var/lib/dpkg/available"
  dpkg --root="$root" --log=/dev/null --force-depends -i "$deb"
}

# dpkg's list (files and the folders they are in) and what is on disk both equal the expected files.
installs_exactly_the_expected_files() {
  local f d
  {
    for f in "${expected_files[@]}"; do
      echo "$f"
      d=$(dirname "$f")
      while [ "$d" != / ]; do echo "$d"; d=$(dirname "$d"); done
    done
  } | sort -u >"$work/expected-list"
  dpkg-query --admindir="$root/var/lib/dpkg" -L $name | sort >"$work/list"
  diff -u "$work/expected-list" "$work/list" || return 1
  printf '%s\n' "${expected_files[@]}" | sort >"$work/expected-disk"
  (cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print | sed 's/^\.//' | sort) >"$work/disk"
  diff -u "$work/expected-disk" "$work/disk"
}

# The entry names the installed command, and the command the installed program.
entry_names_the_installed_command() {
  local command
  command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$name.desktop")
  echo "Exec=$command"
  [ "$command" = /usr/libexec/$name/menu ] && [ -x "$root$command" ] &&
    grep -Fx "'/usr/bin/$name'" "$root$command"
}

# The installed program, found through PATH, with the twelve numbers from a file and
# neither display nor controlling terminal: it asks everything and ends quietly.
runs_from_path() {
  printf '%s\n' 2.92 -1.74 0.24 0 0.44 0.87 0.3 0.4 0.5 1.5 -0.1 0.5 >"$work/numbers"
  local code=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER PATH="$root/usr/bin:$PATH" \
    setsid -w $name <"$work/numbers" >"$work/out" 2>"$work/err" || code=$?
  cat "$work/out" "$work/err"
  echo "status $code"
  [ "$code" -eq 0 ] && head -n 1 "$work/out" | grep -q '^Populationsdynamik$' &&
    grep -q 'y-Obergrenze: $' "$work/out" && [ ! -s "$work/err" ]
}

# desktop-file-validate and GLib let a backslash stand before any character; the
# strings of freedesktop.org's desktop entries know \s, \n, \t, \r and \\ only.
entry_is_valid() {
  local rest
  silent desktop-file-validate "$1" || return 1
  rest=$(sed -n 's/^Exec=//p' "$1" | sed 's/\\[sntr\\]//g')
  echo "Exec without its string's escapes: $rest"
  [[ "$rest" != *\\* ]]
}

installs_under_odd_prefixes() {
  cmake --install "$build" --prefix "$spaced" && cmake --install "$build" --prefix "$odd"
}

# gio launch starts the entry as a desktop's menu does, in a terminal: stand-ins for the
# terminals GLib knows write down the command they are handed, which must be one
# argument, the installed command.
launches_the_command() {
  local t handed=$work/handed
  mkdir -p "$work/terminals"
  cat >"$work/terminals/terminal" <<'EOF'
#!/bin/sh
case "$1" in --|-e|-x) shift ;; esac
printf '%s\n' "$@" >"$HANDED.new" && mv "$HANDED.new" "$HANDED"
EOF
  chmod +x "$work/terminals/terminal"
  for t in x-terminal-emulator xdg-terminal-exec kgx gnome-terminal mate-terminal xfce4-terminal \
    tilix konsole nxterm color-xterm rxvt dtterm xterm; do
    ln -sf terminal "$work/terminals/$t"
  done
  rm -f "$handed"
  env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/terminals:$PATH" HANDED="$handed" \
    gio launch "$spaced/share/applications/$name.desktop" || return 1
  for _ in $(seq 100); do
    [ -f "$handed" ] && break
    sleep 0.1
  done
  echo "handed: $(cat "$handed" 2>/dev/null)"
  [ "$(cat "$handed")" = "$spaced/libexec/$name/menu" ]
}

# The menu's command, started through a link elsewhere: after the program's last words
# it waits for Enter, then ends with the program's status. Runs in a window with SDL's
# dummy driver, keys from a pipe.
menu_waits_for_enter() {
  local numbers=$1 status=$2 last_out=$3 err=$4 pid code=0
  rm -f "$work/keys"
  mkfifo "$work/keys"
  mkdir -p "$work/link"
  ln -sf "$odd/libexec/$name/menu" "$work/link/menu"
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy \
    setsid -w "$work/link/menu" <"$work/keys" >"$work/out" 2>"$work/err" &
  pid=$!
  exec 7>"$work/keys"
  printf '%s\n' "$numbers" >&7
  for _ in $(seq 300); do
    grep -q 'Eingabetaste' "$work/out" && break
    sleep 0.1
  done
  sleep 1
  kill -0 "$pid" 2>/dev/null || { exec 7>&-; echo "ended before Enter:"; cat "$work/out"; echo; return 1; }
  printf '\n' >&7
  exec 7>&-
  wait "$pid" || code=$?
  printf 'status %s\nstdout ends: %s\nstderr: %s\n' "$code" "$(tail -c 80 "$work/out")" "$(cat "$work/err")"
  [ "$code" -eq "$status" ] &&
    [[ "$(cat "$work/out")" == *"$last_out"$'\n\n[Programmende - weiter mit der Eingabetaste]' ]] &&
    [ "$(cat "$work/err")" = "$err" ]
}

removes_cleanly() {
  dpkg --root="$root" --log=/dev/null -r $name
  local left
  left=$(cd "$root" && find . -mindepth 1 ! -path ./var ! -path ./var/lib ! -path ./var/lib/dpkg ! -path './var/lib/dpkg/*')
  [ -z "$left" ] || { echo "left behind:"; echo "$left"; return 1; }
}

# cmake --install itself, under another prefix and a staging folder: the same files
# there, and the entry and its command name their paths under the prefix, not the stage.
installs_under_another_prefix() {
  local prefix=/opt/$name
  DESTDIR="$work/dest" cmake --install "$build" --prefix "$prefix"
  printf '%s\n' "${expected_files[@]}" | sed "s|^/usr/|$prefix/|" | sort >"$work/expected-dest"
  (cd "$work/dest" && find . ! -type d | sed 's/^\.//' | sort) >"$work/dest-files"
  diff -u "$work/expected-dest" "$work/dest-files" &&
    grep -x "Exec=$prefix/libexec/$name/menu" "$work/dest$prefix/share/applications/$name.desktop" &&
    grep -Fx "'$prefix/bin/$name'" "$work/dest$prefix/libexec/$name/menu"
}

run_check "lintian --fail-on error,warning" lintian --fail-on error,warning "$deb"
run_check "lintian -I names no hardening tag; the stack is protected" hardened
run_check "Depends holds libsdl2-2.0-0 and no -dev package" depends_on_the_runtime_only
run_check "installs into a scratch root" install_into_scratch_root
run_check "installs exactly the expected files" installs_exactly_the_expected_files
run_check "one version in package, changelog, manual page" versions_agree
run_check "desktop-file-validate prints nothing" silent desktop-file-validate "$root/usr/share/applications/$name.desktop"
run_check "mandoc -T lint prints nothing" silent mandoc -T lint "$root/usr/share/man/man1/$name.1.gz"
run_check "menu entry names the installed command" entry_names_the_installed_command
run_check "runs from PATH" runs_from_path
run_check "cmake --install --prefix with a space, quotes, \$, ( and %" installs_under_odd_prefixes
run_check "there the entry is valid, its string escaped as a string" \
  entry_is_valid "$odd/share/applications/$name.desktop"
run_check "gio launch hands a terminal the entry's command" launches_the_command
run_check "menu command through a link keeps \"Überlauf!\" until Enter" \
  menu_waits_for_enter "0 0 0 0 0 0 600 900 0 1 0 1" 0 "y-Obergrenze: Überlauf!" ""
run_check "menu command through a link keeps a floating-point fault until Enter" \
  menu_waits_for_enter "1e400" 3 "Erster Parameter (a): " \
  $'Floating point error: Overflow.\nAbnormal program termination'
run_check "removes cleanly" removes_cleanly
run_check "cmake --install --prefix /opt/$name" installs_under_another_prefix

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
