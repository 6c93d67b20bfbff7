#!/bin/sh
# Turns icon.svg into icon.ico (16 to 256 pixels), which is committed beside
# it: run this after changing the drawing. Needs librsvg2-bin and imagemagick.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 20 24 32 40 48 64 256; do
    rsvg-convert -w "$size" -h "$size" icon.svg -o "$work/$size.png"
done
/usr/bin/convert "$work"/16.png "$work"/20.png "$work"/24.png "$work"/32.png "$work"/40.png \
    "$work"/48.png "$work"/64.png "$work"/256.png icon.ico
