#!/usr/bin/env bash
# Checks the built Debian package with lintian (no error, no warning; every
# override explained in the override file), installs it, checks what it
# installs (manual pages, bash completion, the update helper and its polkit
# action, the desktop entry), that the helper refuses a package it cannot
# verify, starts the installed program under Xvfb inside a network namespace
# of its own, checks that its window comes up and stays up, and purges the
# package again, leaving none of its files behind.
#
#   run-package-test.sh BUILD_DIR      (after `cmake --build BUILD_DIR --target package`)
#
# The installation needs root (dpkg, the namespace); without it only lintian
# runs and the test exits 77, "skipped". Refuses to install where
# kalveron-vuvi is already installed, so it never replaces or removes a real
# installation.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(realpath "$1")
shopt -s nullglob
debs=("$build"/kalveron-vuvi_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "package test: expected one kalveron-vuvi_*.deb in $build, found ${#debs[@]} (build the package target first)" >&2
  exit 1
fi
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)

# The changelog's latest entry is this version.
changelog_version=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/kalveron-vuvi/changelog.gz | gzip -dc |
  sed -n '1s/^kalveron-vuvi (\([^)]*\)).*/\1/p')
if [ "$changelog_version" != "$version" ]; then
  echo "package test: the changelog's latest entry is '${changelog_version}', the package is $version (add an entry to packaging/changelog)" >&2
  exit 1
fi

# Every override states why, in a comment right above it.
overrides=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/lintian/overrides/kalveron-vuvi 2>/dev/null || true)
if ! awk '/^[[:space:]]*$/ { explained = 0; next }
          /^#/ { explained = 1; next }
          !explained { print "package test: lintian override without a reason above it: " $0; bad = 1 }
          END { exit bad }' >&2 <<<"$overrides"; then
  exit 1
fi

if ! command -v lintian >/dev/null; then
  echo "package test: lintian is missing (scripts/setup installs it)" >&2
  exit 1
fi
echo "package test: lintian $(basename "$deb")"
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb"; then
  echo "package test: lintian reports errors or warnings (above)" >&2
  exit 1
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "package test: lintian is content; the installation is skipped: it needs root" >&2
  exit 77
fi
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
  [ "$installed" = 0 ] || dpkg -P kalveron-vuvi >/dev/null || echo "package test: dpkg -P failed" >&2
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
for f in /usr/bin/kalveron-vuvi /usr/bin/vuvictl /usr/share/applications/com.kalveron.vuvi.desktop \
         /usr/share/icons/hicolor/scalable/apps/com.kalveron.vuvi.svg /usr/share/doc/kalveron-vuvi/copyright \
         /usr/share/doc/kalveron-vuvi/changelog.gz /usr/share/bash-completion/completions/vuvictl; do
  [ -e "$f" ] || { echo "package test: the package did not install $f" >&2; exit 1; }
done

# The update helper: root's own, runnable, and refusing a call without its arguments.
helper=/usr/libexec/kalveron-vuvi/install-update
if [ ! -x "$helper" ] || [ "$(stat -c '%U %a' "$helper")" != "root 755" ]; then
  echo "package test: $helper is missing, not executable or not root's alone to change ($(stat -c '%U %a' "$helper" 2>&1))" >&2
  exit 1
fi
helper_status=0
"$helper" >/dev/null 2>&1 || helper_status=$?
[ "$helper_status" = 2 ] || { echo "package test: $helper without arguments ended with $helper_status, not 2 (usage)" >&2; exit 1; }

# pkexec's prompt for it names the program: its polkit action, bound to the helper.
policy=/usr/share/polkit-1/actions/com.kalveron.vuvi.install-update.policy
if ! grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/libexec/kalveron-vuvi/install-update</annotate>' \
     "$policy" 2>/dev/null || ! grep -q '<message>.*KALVERON Vuvi' "$policy"; then
  echo "package test: $policy is missing, or is not the helper's action naming KALVERON Vuvi" >&2
  exit 1
fi

# The helper, run as root, installs nothing it has not verified itself: not a
# newer package of ours with a signature by another key, not the same through a
# link or a FIFO, and not the old call that named a digest instead.
forged=$workdir/forged
mkdir -p "$forged/root/DEBIAN"
printf 'Package: kalveron-vuvi\nVersion: 99.0\nArchitecture: all\nMaintainer: Test <test@example.com>\nDescription: forged\n' \
  >"$forged/root/DEBIAN/control"
dpkg-deb --root-owner-group --build "$forged/root" "$forged/update.deb" >/dev/null
{
  echo "untrusted comment: signature from minisign secret key"
  { printf 'ED'; head -c 72 /dev/urandom; } | base64 -w0; echo
  printf 'trusted comment: timestamp:1754000000\tfile:kalveron-vuvi_99.0_all.deb\thashed\n'
  head -c 64 /dev/urandom | base64 -w0; echo
} >"$forged/update.deb.minisig"
ln -s "$forged/update.deb" "$forged/link.deb"
mkfifo "$forged/fifo.deb"
refused() {  # expected status, what the last line must match (a regular expression), helper arguments...
  local want=$1 text=$2 status=0 last
  shift 2
  timeout 20 "$helper" "$@" >"$workdir/helper.out" 2>"$workdir/helper.err" || status=$?
  last=$(tail -n 1 "$workdir/helper.err")
  if [ "$status" != "$want" ] || ! [[ "$last" =~ $text ]]; then
    echo "package test: $helper $* ended with $status ($last), not $want ($text)" >&2
    exit 1
  fi
}
# (A build without an update key refuses every package for that reason.)
refused 65 "signed with another key|carries no update key" "$forged/update.deb" "$forged/update.deb.minisig"
refused 65 "is a symbolic link" "$forged/link.deb" "$forged/update.deb.minisig"
refused 65 "is not a regular file" "$forged/fifo.deb" "$forged/update.deb.minisig"
refused 2 "usage" "$(sha256sum <"$forged/update.deb" | cut -c1-64)" "$forged/update.deb"
if [ "$(dpkg-query -W -f='${Version}' kalveron-vuvi)" != "$version" ]; then
  echo "package test: the helper installed the forged package" >&2
  exit 1
fi
leftovers=$({ find /var/tmp -maxdepth 1 -name 'kalveron-vuvi-update*'; find /var/lib/kalveron-vuvi -type f; } 2>/dev/null || true)
if [ -n "$leftovers" ]; then
  echo "package test: the helper left a copy behind" >&2
  exit 1
fi

# The manual pages, as `man` finds them.
for page in kalveron-vuvi vuvictl; do
  [ "$(man -w "$page" 2>/dev/null)" = "/usr/share/man/man1/$page.1.gz" ] || {
    echo "package test: man does not find the installed page $page(1)" >&2
    exit 1
  }
done
MANWIDTH=80 man vuvictl 2>/dev/null | grep -q '^SESSION MODE' || { echo "package test: man vuvictl shows no SESSION MODE" >&2; exit 1; }
MANWIDTH=80 man vuvictl 2>/dev/null | grep -q '^ *list_drones {"extraCidrs"' || {
  echo "package test: man vuvictl does not list the commands with their arguments" >&2
  exit 1
}

# The installed completion completes from the installed vuvictl.
completed=$(bash -c 'source /usr/share/bash-completion/completions/vuvictl
  COMP_WORDS=(vuvictl read_set); COMP_CWORD=1; _vuvictl; echo "${COMPREPLY[*]}"')
case " $completed " in
  *" read_settings "*) ;;
  *) echo "package test: the installed bash completion offers '$completed' for 'vuvictl read_set'" >&2; exit 1 ;;
esac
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
dpkg -P kalveron-vuvi >/dev/null
installed=0
if dpkg-query -W -f='${Status}' kalveron-vuvi 2>/dev/null | grep -qv "not-installed"; then
  echo "package test: dpkg -P left kalveron-vuvi in state: $(dpkg-query -W -f='${Status}' kalveron-vuvi)" >&2
  exit 1
fi
# Every file the package brought is gone (directories may be shared).
left=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | while read -r f; do
  [ ! -e "$f" ] || echo "$f"
done)
[ -z "$left" ] || { echo "package test: the removed package left behind:" "$left" >&2; exit 1; }
[ ! -e /var/lib/kalveron-vuvi ] || { echo "package test: purging left /var/lib/kalveron-vuvi behind" >&2; exit 1; }
echo "package test: passed"
