#!/usr/bin/env bash
# Renders the SVG icon fixtures with rsvg-convert (Debian package librsvg2-bin)
# into the reference PNGs that tests/graphics/svg/SvgReferenceTest.cpp compares
# the interpreter's drawings with. Run by hand after changing a fixture; CI
# only reads the committed PNGs and needs no rsvg-convert.
#
# The committed files were made with rsvg-convert 2.54.7 (Debian 12); that
# version reproduces them byte for byte. rsvg-convert writes straight
# (not premultiplied) RGBA at each document's own size, on a transparent
# background.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
data="$root/tests/graphics/svg/data"
command -v rsvg-convert > /dev/null || {
  echo "rsvg-convert is missing: apt-get install librsvg2-bin" >&2
  exit 1
}
mkdir -p "$data/reference"
for svg in "$data"/*.svg; do
  name=$(basename "$svg" .svg)
  rsvg-convert --format=png --output="$data/reference/$name.png" "$svg"
  echo "$name.png"
done
