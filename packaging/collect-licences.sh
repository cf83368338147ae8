#!/bin/sh
# Writes the package's copyright file: our own notice, then the licence of
# every third-party piece compiled into the program (the interface's runtime
# npm packages and the header-only C++ libraries).
#   collect-licences.sh UI_DIR OUT_FILE
set -eu
if [ "$#" -ne 2 ]; then
  echo "usage: $0 UI_DIR OUT_FILE" >&2
  exit 2
fi
ui_dir=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)

{
  cat "$here/copyright.head"
  echo
  echo "Third-party software compiled into KALVERON Vuvi"
  echo "================================================="
  # Only what ships in the bundle: runtime dependencies, not build tools.
  (cd "$ui_dir" && npm ls --omit=dev --all --parseable 2>/dev/null) | tail -n +2 | LC_ALL=C sort -u |
    while read -r dir; do
      name=$(node -p "require('$dir/package.json').name")
      version=$(node -p "require('$dir/package.json').version")
      licence=$(node -p "const p=require('$dir/package.json'); p.license || (p.licenses||[]).map(l=>l.type).join(' OR ') || 'see below'")
      echo
      echo "--- $name $version ($licence)"
      found=0
      for f in "$dir"/LICENSE* "$dir"/LICENCE* "$dir"/COPYING* "$dir"/license* "$dir"/OFL*; do
        [ -f "$f" ] || continue
        echo
        cat "$f"
        found=1
        break
      done
      if [ "$found" = 0 ]; then
        echo "No licence file ships with this package; its package.json names: $licence"
      fi
    done
  for pkg in libasio-dev nlohmann-json3-dev; do
    echo
    echo "--- $pkg (Debian copyright file)"
    echo
    cat "/usr/share/doc/$pkg/copyright"
  done
} > "$out.tmp"
mv "$out.tmp" "$out"
