#!/bin/sh
# Draws the port-list item icon (resources/style/image/inputItem.png): a small
# monitor with a signal arrow entering it, on a transparent 32 x 32 canvas.
# Run from the repository root with ImageMagick installed; commit the output.
set -e
out=resources/style/image/inputItem.png
mkdir -p "$(dirname "$out")"
convert -size 32x32 xc:none \
  -fill '#1d9cfc' -stroke '#e8eff8' -strokewidth 1.5 \
  -draw 'roundrectangle 8,6 29,21 2,2' \
  -fill '#14243d' -stroke none \
  -draw 'rectangle 10,8 27,19' \
  -fill '#e8eff8' -stroke none \
  -draw 'rectangle 16,22 21,24' \
  -draw 'roundrectangle 12,24 25,26 1,1' \
  -stroke '#7fd0ff' -strokewidth 2.2 -fill none \
  -draw 'line 2,13.5 16,13.5' \
  -stroke none -fill '#7fd0ff' \
  -draw 'polygon 14,9.5 20,13.5 14,17.5' \
  -strip "PNG32:$out"
echo "wrote $out"
