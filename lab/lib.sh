# shellcheck shell=bash disable=SC2034  # variables are for the scripts that source this
# Shared parts of the lab scripts (sourced, not run).
#
# A lab is a set of network namespaces named "$VUVI_LAB_NAME-<role>" (the name
# defaults to vuvi-lab) and the processes started in them. Everything made is
# written to a state directory as it is made, so lab/down can remove it by
# name and process id even after lab/up or a test crashed half-way.

LAB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(dirname "$LAB_DIR")
DRONESIM_DIR="$REPO_DIR/tools/dronesim"
LAB_NAME=${VUVI_LAB_NAME:-vuvi-lab}
STATE_ROOT=${VUVI_LAB_STATE_ROOT:-/run/vuvi-lab}
STATE_DIR="$STATE_ROOT/$LAB_NAME"
STATE_FILE="$STATE_DIR/state"
# Every role a lab can have; down removes these names whatever the state says.
LAB_ROLES=(station switch router drones)

die() { echo "lab: $*" >&2; exit 1; }
note() { [ "${LAB_QUIET:-0}" = 1 ] || echo "lab: $*" >&2; }

[[ "$LAB_NAME" =~ ^[a-z][a-z0-9-]{0,23}$ ]] ||
  die "VUVI_LAB_NAME must be 1 to 24 of a-z, 0-9 and '-', starting with a letter"

ns_name() { echo "$LAB_NAME-$1"; }

ns_exists() { [ -e "/run/netns/$(ns_name "$1")" ]; }

require_root() {
  [ "$(id -u)" = 0 ] || die "needs root (network namespaces); try: sudo $0 $*"
}

# Whether the lab runs inside a user namespace (an unprivileged demo): there
# the identity map is not the whole id range.
in_user_namespace() {
  ! grep -qE '^ *0 +0 +4294967295$' /proc/self/uid_map
}

# The groups allowed unprivileged ICMP sockets: all of them, or in a user
# namespace the mapped ones (the kernel refuses others).
ping_groups() {
  if in_user_namespace; then
    local inside _outside count
    read -r inside _outside count < /proc/self/gid_map
    echo "$inside $((inside + count - 1))"
  else
    echo "0 2147483647"
  fi
}

require_cmds() {
  local missing=() c
  for c in "$@"; do command -v "$c" >/dev/null 2>&1 || missing+=("$c"); done
  [ ${#missing[@]} -eq 0 ] || die "missing commands: ${missing[*]} (Debian: iproute2 curl iputils-ping util-linux gcc nodejs)"
}

# Serialises lab/up and lab/down. The lock is taken on this very file, so it
# leaves nothing behind.
take_lock() {
  exec 9<"${BASH_SOURCE[0]}"
  flock -w 60 9 || die "another lab/up or lab/down is still running"
}

record() { echo "$*" >>"$STATE_FILE"; }

# Start time of a process in clock ticks since boot: with the pid it tells a
# process apart from a later one that got the same pid.
proc_start() { awk '{ sub(/^.*\) /, ""); print $20 }' "/proc/$1/stat" 2>/dev/null; }

# Runs a command in one of the lab's namespaces.
in_ns() { local role=$1; shift; ip netns exec "$(ns_name "$role")" "$@"; }
