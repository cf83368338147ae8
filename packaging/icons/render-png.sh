#!/bin/sh
# Renders the window icon compiled into the program from its SVG source.
# Run by hand after editing kalveron-vuvi.svg and commit the PNG; the build
# only reads the committed PNG. Needs rsvg-convert (Debian: librsvg2-bin).
set -eu
cd "$(dirname "$0")"
rsvg-convert --width 128 --height 128 kalveron-vuvi.svg --output kalveron-vuvi.png
