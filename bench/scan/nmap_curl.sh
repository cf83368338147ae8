#!/bin/sh
# The comparison pipeline of the scan benchmark: nmap finds the hosts with
# port 5050 open, then one curl asks every hit for /hkey, in parallel. Prints
# one answer per line. Run it only inside the lab (lab/exec).
#
#   nmap_curl.sh NETWORK/PREFIX...
set -eu
[ $# -gt 0 ] || { echo "usage: nmap_curl.sh NETWORK/PREFIX..." >&2; exit 2; }
# -n: no name lookups (nothing but the scan itself); -oG -: greppable output.
hits=$(nmap -n -sT -p 5050 --open -oG - "$@" | awk '/5050\/open/ { print $2 }')
[ -n "$hits" ] || exit 0
# One file per answer: parallel transfers to one stdout would interleave.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
set --
for host in $hits; do set -- "$@" -o "$dir/$host" "http://$host:5050/hkey"; done
curl --no-progress-meter --noproxy '*' --max-time 10 --parallel --parallel-max 64 "$@" || true
for answer in "$dir"/*; do
  [ -f "$answer" ] && { cat "$answer"; echo; }
done
