#!/usr/bin/env bash
# Installs the built Debian package, starts the installed program under Xvfb
# inside a network namespace of its own, checks that its window comes up and
# stays up, and removes the package again.
#
#   run-package-test.sh BUILD_DIR      (after `cmake --build BUILD_DIR --target package`)
#
# Needs root (dpkg, the namespace); exits 77, "skipped", otherwise. Refuses to
# run where kalveron-vuvi is already installed, so it never replaces or
# removes a real installation.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(realpath "$1")
if [ "$(id -u)" -ne 0 ]; then
  echo "package test skipped: it needs root to install the package" >&2
  exit 77
fi
shopt -s nullglob
debs=("$build"/kalveron-vuvi_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "package test: expected one kalveron-vuvi_*.deb in $build, found ${#debs[@]} (build the package target first)" >&2
  exit 1
fi
deb=${debs[0]}
if dpkg-query -W -f='${Status}' kalveron-vuvi 2>/dev/null | grep -q "install ok installed"; then
  echo "package test: kalveron-vuvi is already installed here; refusing to replace it" >&2
  exit 1
fi

ns="vuvi-pkg-$$"
workdir=$(mktemp -d /tmp/vuvi-package-test.XXXXXX)
installed=0
cleanup() {
  local pids
  pids=$(ip netns pids "$ns" 2>/dev/null || true)
  # shellcheck disable=SC2086
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
  [ "$installed" = 0 ] || dpkg -r kalveron-vuvi >/dev/null || echo "package test: dpkg -r failed" >&2
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "package test: installing $(basename "$deb")"
installed=1
if ! dpkg -i "$deb" >"$workdir/dpkg.log" 2>&1; then
  # Missing runtime libraries: let apt bring them, as a user would.
  DEBIAN_FRONTEND=noninteractive apt-get -f install -y -q >>"$workdir/dpkg.log" 2>&1 || {
    cat "$workdir/dpkg.log" >&2
    echo "package test: the package does not install" >&2
    exit 1
  }
fi
for f in /usr/bin/kalveron-vuvi /usr/share/applications/com.kalveron.vuvi.desktop \
         /usr/share/icons/hicolor/scalable/apps/com.kalveron.vuvi.svg /usr/share/doc/kalveron-vuvi/copyright; do
  [ -e "$f" ] || { echo "package test: the package did not install $f" >&2; exit 1; }
done
desktop-file-validate /usr/share/applications/com.kalveron.vuvi.desktop || {
  echo "package test: the .desktop entry is not valid (desktop-file-validate, Debian desktop-file-utils)" >&2
  exit 1
}

ip netns add "$ns"
ip -n "$ns" link set lo up
in_ns() { ip netns exec "$ns" "$@"; }

display=:$((90 + RANDOM % 9))
in_ns Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
sleep 1
in_ns env DISPLAY="$display" HOME="$workdir" XDG_DATA_HOME="$workdir/data" XDG_CACHE_HOME="$workdir/cache" \
  /usr/bin/kalveron-vuvi >"$workdir/program.log" 2>&1 &
program=$!

found=0
for _ in $(seq 150); do
  if in_ns env DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"KALVERON Vuvi"'; then
    found=1
    break
  fi
  kill -0 "$program" 2>/dev/null || break
  sleep 0.2
done
if [ "$found" = 0 ]; then
  cat "$workdir/program.log" >&2
  echo "package test: the installed program showed no window named \"KALVERON Vuvi\"" >&2
  exit 1
fi
sleep 3
if ! kill -0 "$program" 2>/dev/null; then
  cat "$workdir/program.log" >&2
  echo "package test: the installed program ended on its own" >&2
  exit 1
fi
echo "package test: the installed program runs; removing the package"
kill -TERM "$program"
wait "$program" 2>/dev/null || true
dpkg -r kalveron-vuvi >/dev/null
installed=0
[ ! -e /usr/bin/kalveron-vuvi ] || { echo "package test: dpkg -r left /usr/bin/kalveron-vuvi" >&2; exit 1; }
echo "package test: passed"
