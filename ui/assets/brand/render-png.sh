#!/bin/sh
# Renders the brand images the interface serves from their SVG sources.
# Run by hand after editing an SVG here and commit the PNGs in ui/public/brand;
# the build only copies the committed PNGs. Needs rsvg-convert (Debian:
# librsvg2-bin).
set -eu
cd "$(dirname "$0")"
out=../../public/brand
mkdir -p "$out"
for name in kalveron-mark kalveron-mark-light favicon-dark favicon-light; do
  rsvg-convert --width 512 --height 512 "$name.svg" --output "$out/$name.png"
done
