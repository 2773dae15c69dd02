#!/bin/sh
# Makes the PNG sizes of the icon from quarvel.svg (needs librsvg2-bin); the
# PNG files are kept in the repository, so a build needs no SVG renderer.
set -eu
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" quarvel.svg -o "quarvel-$size.png"
done
