#!/usr/bin/env bash
# Writes an icon file of PNG images, as Windows reads them: the header, one directory
# entry per image (its size from the PNG's header; 0 stands for 256), then the images.
#   icon.sh out.ico image.png...
set -euo pipefail
out=$1
shift
byte() { printf "\\x$(printf %02x "$(($1 & 255))")"; }
le16() { byte "$1"; byte "$(($1 >> 8))"; }
le32() { le16 "$(($1 & 65535))"; le16 "$(($1 >> 16))"; }
# A PNG's width or height: four big-endian bytes of its header at the offset.
png_side() { od -An -tu4 --endian=big -j "$2" -N 4 "$1" | tr -d ' '; }
{
  le16 0
  le16 1
  le16 $#
  offset=$((6 + 16 * $#))
  for png in "$@"; do
    size=$(stat -c %s "$png")
    byte "$(png_side "$png" 16)"
    byte "$(png_side "$png" 20)"
    byte 0 # no palette
    byte 0
    le16 1  # colour planes
    le16 32 # bits per pixel
    le32 "$size"
    le32 "$offset"
    offset=$((offset + size))
  done
  cat "$@"
} >"$out.part"
mv "$out.part" "$out"
