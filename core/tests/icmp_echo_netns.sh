#!/usr/bin/env bash
# Live check of icmp_echo inside a network namespace made here and removed on
# exit. The namespace has no route out, so no probe leaves this machine.
#
#   icmp_echo_netns.sh PATH/TO/icmp_echo_probe
#
# Needs root to make the namespace; exits 77 (skipped) without it.
set -euo pipefail

probe=${1:?usage: icmp_echo_netns.sh PATH/TO/icmp_echo_probe}
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: the ICMP echo test needs root to create a network namespace" >&2
  exit 77
fi
command -v ip >/dev/null || { echo "icmp_echo_netns: needs iproute2 (ip)" >&2; exit 1; }

ns="vuvi-icmp-$$"
answering=10.203.0.1    # the namespace's own address: the kernel answers
silent=10.203.0.9       # frames go to a made-up MAC that nobody owns
unreachable=10.203.9.1  # behind an unreachable route: the send itself fails

ip netns add "$ns"
cleanup() { ip netns del "$ns" 2>/dev/null || true; }
trap cleanup EXIT
trap 'exit 130' INT TERM

in_ns() { ip netns exec "$ns" "$@"; }
ip -n "$ns" link set lo up
ip -n "$ns" link add icmp0 type veth peer name icmp1
ip -n "$ns" addr add "$answering/24" dev icmp0
ip -n "$ns" link set icmp1 up
ip -n "$ns" link set icmp0 up
ip -n "$ns" neigh add "$silent" lladdr 02:00:00:5e:10:99 dev icmp0 nud permanent
ip -n "$ns" route add unreachable 10.203.9.0/24
if ip -n "$ns" route show default | grep -q .; then
  echo "icmp_echo_netns: namespace $ns has a default route; refusing to probe" >&2
  exit 1
fi

# A new namespace starts with "1 0": nobody may open ping sockets.
ping_groups() { in_ns sh -c "echo '$1' > /proc/sys/net/ipv4/ping_group_range"; }

failures=0
# expect OUTPUT ADDRESS ANSWER MIN_MS MAX_MS
expect() {
  local line answered ms
  line=$(printf '%s\n' "$1" | awk -v a="$2" '$1 == a { print; exit }')
  read -r _ answered ms <<<"$line"
  if [ "${answered:-}" = "$3" ] && [ "${ms:-}" -ge "$4" ] && [ "${ms:-}" -le "$5" ]; then
    echo "ok: $2 answered $answered after $ms ms"
  else
    echo "FAIL: $2 gave '${line}', expected $3 within $4-$5 ms" >&2
    failures=$((failures + 1))
  fi
}

ping_groups "0 2147483647"
out=$(in_ns "$probe" "$answering" "$silent" "$unreachable")
expect "$out" "$answering" true 0 1000
expect "$out" "$silent" false 1300 3200
expect "$out" "$unreachable" false 0 300

ping_groups "1 0"
out=$(in_ns "$probe" "$answering")
expect "$out" "$answering" false 0 300

[ "$failures" = 0 ]
