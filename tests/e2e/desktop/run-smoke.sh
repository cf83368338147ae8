#!/usr/bin/env bash
# Desktop smoke test: the real program under Xvfb, driven by WebKitWebDriver.
#
#   run-smoke.sh PATH/TO/kalveron-vuvi PATH/TO/vuvictl [LOG_DIR]
#
# Screenshots of failures go to LOG_DIR (default: e2e-logs/desktop_smoke in
# the build directory the program was built in), which CI keeps.
# Everything (Xvfb, the driver, the program and its web processes) runs inside
# a network namespace made here with only loopback up, so nothing the program
# does can reach the network around the machine. Needs root for the namespace
# (exit 77, "skipped", otherwise) and the Debian packages xvfb,
# webkit2gtk-driver, x11-utils, nodejs, iproute2, dbus and gnome-keyring (the
# secret service the sign-in token is kept in).
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 PATH/TO/kalveron-vuvi PATH/TO/vuvictl [LOG_DIR]" >&2
  exit 2
fi
program=$(realpath "$1")
vuvictl=$(realpath "$2")
log_dir=${3:-$(dirname "$program")/../e2e-logs/desktop_smoke}
here=$(cd "$(dirname "$0")" && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "desktop smoke test skipped: it needs root to make its network namespace" >&2
  exit 77
fi
missing=()
for tool in ip Xvfb WebKitWebDriver xwininfo xprop node timeout dbus-daemon dbus-send gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "desktop smoke test: missing ${missing[*]} (Debian: iproute2 xvfb webkit2gtk-driver x11-utils nodejs coreutils dbus gnome-keyring; scripts/setup installs them)" >&2
  exit 1
fi

ns="vuvi-e2e-$$"
workdir=$(mktemp -d /tmp/vuvi-e2e-desktop.XXXXXX)

# shellcheck disable=SC2317  # called by the EXIT trap
cleanup() {
  # Whatever is still running in the namespace was started by this test.
  local pids
  pids=$(ip netns pids "$ns" 2>/dev/null || true)
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null || true
    sleep 1
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    # shellcheck disable=SC2086
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  fi
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$log_dir"
log_dir=$(realpath "$log_dir")
rm -f "$log_dir"/*.png  # the pictures of an earlier run
ip netns add "$ns"
ip -n "$ns" link set lo up
# A plain-HTTP host for the page to reach, as a drone camera would be: a veth
# pair with both ends inside the namespace, the test serving on one of them.
ip -n "$ns" link add e2e0 type veth peer name e2e1
ip -n "$ns" addr add 10.77.0.1/24 dev e2e0
ip -n "$ns" link set e2e1 up
ip -n "$ns" link set e2e0 up
if ip -n "$ns" route show default | grep -q .; then
  echo "desktop smoke test: namespace $ns has a default route; refusing to run" >&2
  exit 1
fi

# The driver script keeps its own 90 s deadline; this is the backstop.
set +e
timeout --kill-after=5 120 ip netns exec "$ns" \
  node "$here/desktop_smoke.mjs" --program "$program" --vuvictl "$vuvictl" --workdir "$workdir" \
    --camera-host 10.77.0.1 --log-dir "$log_dir"
rc=$?
set -e
[ $rc -eq 124 ] && echo "desktop smoke test: timed out" >&2
exit $rc
