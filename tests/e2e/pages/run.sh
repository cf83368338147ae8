#!/usr/bin/env bash
# Browser tests of the interface's pages: the built interface in Debian's
# Chromium (driven by playwright-core) against the cloud stand-in.
#
#   run.sh [--dist DIR --cloud-url URL]
#   PAGE_TESTS="sign_in theme" run.sh ...   only the files named so
#   PAGE_TESTS_CLOUD_DB=postgres://... run.sh  the stand-in on that empty database
#
# --dist is a Vite build of ui/ (the CMake build's <build>/ui/dist) and
# --cloud-url the cloud base URL baked into it (VUVI_CLOUD_BASE_URL). Without
# them, or when that URL is not a plain-HTTP loopback address the stand-in
# could answer on, the interface is built here against http://127.0.0.1:8731.
#
# Everything runs inside a user, network and PID namespace made here with only
# loopback up: Chromium tries to reach outside services as it starts, and
# nothing of it may leave the machine. The stand-in takes the very port the
# bundle names, which is surely free in a network namespace this new; when the
# harness (PID 1 there) ends, the kernel ends whatever is left inside.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
default_cloud_url="http://127.0.0.1:8731"

dist=""
cloud_url=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dist) dist=${2:?--dist needs a directory}; shift 2 ;;
    --cloud-url) cloud_url=${2:?--cloud-url needs a URL}; shift 2 ;;
    *) echo "usage: $0 [--dist DIR --cloud-url URL]" >&2; exit 2 ;;
  esac
done
if [ -n "$dist" ] && [ -z "$cloud_url" ]; then
  echo "page tests: --dist needs --cloud-url, the cloud base URL the build was made with" >&2
  exit 2
fi

missing=()
for tool in unshare ip node npm timeout; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -x /usr/bin/chromium ] || missing+=(/usr/bin/chromium)
if [ ${#missing[@]} -gt 0 ]; then
  echo "page tests: missing ${missing[*]} (Debian: util-linux iproute2 nodejs npm coreutils chromium; scripts/setup installs them)" >&2
  exit 1
fi
for package in playwright-core axe-core; do
  if [ ! -d "$here/node_modules/$package" ]; then
    echo "page tests: $package is not installed; run scripts/setup (or 'npm ci' in $here)" >&2
    exit 1
  fi
done
if ! unshare --user --map-root-user --net true 2>/dev/null; then
  echo "page tests skipped: this system does not allow a user and network namespace here" >&2
  exit 77
fi

workdir=$(mktemp -d /tmp/vuvi-page-tests.XXXXXX)
trap 'rm -rf "$workdir"' EXIT
trap 'exit 130' INT TERM

# A bundle can only be tested against the stand-in when it calls a loopback
# address over plain HTTP; a release build's cloud is rebuilt around here.
loopback_url() {
  [[ "$1" =~ ^http://(127\.[0-9]+\.[0-9]+\.[0-9]+|localhost):[0-9]+/?$ ]]
}
# The base URL is a string constant in the bundle, in whichever quotes.
bundle_calls() {
  local quote
  for quote in '"' "'" '`'; do
    grep -qF "$quote$1$quote" "$dist"/assets/*.js && return 0
  done
  return 1
}
if [ -n "$dist" ]; then
  if [ ! -f "$dist/index.html" ]; then
    echo "page tests: $dist holds no built interface (index.html missing)" >&2
    exit 1
  fi
  cloud_url=${cloud_url%/}
  if ! loopback_url "$cloud_url"; then
    echo "page tests: the build calls $cloud_url; building a copy against the stand-in instead"
    dist=""
  elif ! bundle_calls "$cloud_url"; then
    echo "page tests: $dist does not call $cloud_url; is it the build made with that base URL?" >&2
    exit 1
  fi
fi
if [ -z "$dist" ]; then
  cloud_url=$default_cloud_url
  dist="$workdir/dist"
  echo "page tests: building the interface against $cloud_url"
  (cd "$root/ui" && VITE_CLOUD_BASE_URL=$cloud_url npm_config_update_notifier=false \
    timeout 300 npm run --silent build -- --outDir "$dist" --emptyOutDir >"$workdir/ui-build.log" 2>&1) || {
    cat "$workdir/ui-build.log" >&2
    echo "page tests: the interface did not build" >&2
    exit 1
  }
fi

# The stand-in runs from its compiled output; compile it when a source is newer.
cloud="$root/tools/cloud"
if [ ! -f "$cloud/dist/src/main.js" ] || [ -n "$(find "$cloud/src" "$cloud/package.json" -newer "$cloud/dist/src/main.js" -print -quit)" ]; then
  echo "page tests: compiling the cloud stand-in"
  (cd "$cloud" && npm_config_update_notifier=false timeout 300 npm run --silent build) || {
    echo "page tests: the cloud stand-in did not compile (is 'npm ci' done in tools/cloud?)" >&2
    exit 1
  }
fi

# The harness keeps its own deadline; this is the backstop.
set +e
# shellcheck disable=SC2016  # "$0" and "$@" belong to the inner shell
timeout --kill-after=10 600 \
  unshare --user --map-root-user --net --pid --fork --kill-child \
  sh -c 'ip link set lo up && exec node "$0" "$@"' "$here/harness.mjs" \
    --dist "$dist" --cloud-url "$cloud_url" --cloud-main "$cloud/dist/src/main.js" --workdir "$workdir"
rc=$?
set -e
[ $rc -eq 124 ] && echo "page tests: timed out" >&2
exit $rc
