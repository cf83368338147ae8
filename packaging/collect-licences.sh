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

# A licence file as it ships, except that the terms of the Apache License 2.0
# become a pointer to the copy every Debian system has, as Debian asks of a
# copyright file; notices and other licences around them stay.
licence_text() {
  awk '
    { line[NR] = $0 }
    /TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION/ && !terms { terms = NR }
    /END OF TERMS AND CONDITIONS/ && terms && !end { end = NR }
    END {
      start = 0
      if (end) {
        # The title above the terms: "Apache License", "Version 2.0, January 2004", its URL.
        for (i = terms - 1; i > 0 && i >= terms - 5; i--) {
          if (line[i] ~ /^[[:space:]]*Apache License[[:space:]]*$/ && line[i + 1] ~ /Version 2\.0,/) start = i
        }
      }
      for (i = 1; i <= NR; i++) {
        if (start && i == start) {
          print "Apache License, Version 2.0. On Debian systems its full text is in"
          print "/usr/share/common-licenses/Apache-2.0; it is also at"
          print "https://www.apache.org/licenses/LICENSE-2.0."
        }
        if (!start || i < start || i > end) print line[i]
      }
    }' "$1"
}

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
        licence_text "$f"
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
