#!/bin/sh
# Builds the interface and turns it into C source for the program:
#   build-bundle.sh NPM GLIB_COMPILE_RESOURCES PREFIX C_NAME OUT_DIR
# Writes OUT_DIR/dist (the Vite build), OUT_DIR/C_NAME.gresource.xml listing
# every file of it under PREFIX, and OUT_DIR/C_NAME.c. Nothing is downloaded:
# the npm packages must already be installed by scripts/setup.
set -eu

if [ "$#" -ne 5 ]; then
  echo "usage: $0 NPM GLIB_COMPILE_RESOURCES PREFIX C_NAME OUT_DIR" >&2
  exit 2
fi
npm=$1
compile_resources=$2
prefix=$3
c_name=$4
out_dir=$5

ui_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$ui_dir"

for tool in tsc vite; do
  if [ ! -x "node_modules/.bin/$tool" ]; then
    echo "error: the interface's npm packages are not installed ($ui_dir/node_modules/.bin/$tool is missing)." >&2
    echo "Run scripts/setup (or 'npm ci' in ui/) before building." >&2
    exit 1
  fi
done

dist="$out_dir/dist"
mkdir -p "$out_dir"
npm_config_update_notifier=false "$npm" run --silent build -- --outDir "$dist" --emptyOutDir

if [ ! -f "$dist/index.html" ]; then
  echo "error: the interface build left no index.html in $dist" >&2
  exit 1
fi

# Every built file goes into the bundle; its names come from the build, so the
# list is written afresh each time. Sorted for a reproducible resource.
xml="$out_dir/$c_name.gresource.xml"
files=$(cd "$dist" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<gresources>'
  echo "  <gresource prefix=\"$prefix\">"
  printf '%s\n' "$files" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' \
    -e 's|.*|    <file>&</file>|'
  echo '  </gresource>'
  echo '</gresources>'
} > "$xml.tmp"
mv "$xml.tmp" "$xml"

# Written beside and moved into place, so a failed run never leaves a
# half-written source that looks up to date.
source="$out_dir/$c_name.c"
"$compile_resources" --sourcedir "$dist" --generate-source --manual-register \
  --c-name "$c_name" --target "$source.tmp" "$xml"
mv "$source.tmp" "$source"
