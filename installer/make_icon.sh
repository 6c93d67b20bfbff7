#!/bin/sh
# Turns icon.svg into icon.ico (16 to 256 pixels) and the welcome and finish
# pages' side picture, wizard.bmp (164 by 314), which are committed beside it:
# run this after changing the drawing. Needs librsvg2-bin and imagemagick.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 20 24 32 40 48 64 112 256; do
    rsvg-convert -w "$size" -h "$size" icon.svg -o "$work/$size.png"
done
/usr/bin/convert "$work"/16.png "$work"/20.png "$work"/24.png "$work"/32.png "$work"/40.png \
    "$work"/48.png "$work"/64.png "$work"/256.png icon.ico
/usr/bin/convert -size 164x314 gradient:'#e9f3ee-#c3e0d1' "$work"/112.png -gravity north \
    -geometry +0+40 -composite -type TrueColor BMP3:wizard.bmp
