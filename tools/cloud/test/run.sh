#!/usr/bin/env bash
# The stand-in's suite against SQLite, then against PostgreSQL: the server
# named by VUVI_CLOUD_TEST_PG, or else a throw-away cluster started here
# (its data and unix socket in a temporary folder, no TCP listener at all),
# stopped and removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
# Test files may be named (dist/test/NAME.test.js); all of them by default.
if [ $# -gt 0 ]; then tests=("$@"); else tests=(dist/test/*.test.js); fi

echo "cloud tests: SQLite"
VUVI_CLOUD_TEST_PG= node --test "${tests[@]}"

if [ -n "${VUVI_CLOUD_TEST_PG:-}" ]; then
  echo "cloud tests: PostgreSQL at the given server"
  exec node --test "${tests[@]}"
fi

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "cloud tests: PostgreSQL is not installed (Debian package postgresql): its run is SKIPPED" >&2
  exit 0
fi

dir=$(mktemp -d /tmp/vuvi-cloud-pg.XXXXXX)
# The server refuses to run as root: then it runs as the postgres account.
as_server=()
if [ "$(id -u)" = 0 ]; then
  chown postgres: "$dir"
  as_server=(runuser -u postgres --)
fi
stop() {
  "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT

"${as_server[@]}" "$bin/initdb" -D "$dir/data" -U vuvi --auth=trust --encoding=UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
# listen_addresses '' : the unix socket in $dir only, nothing on the network.
"${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
  -o "-c listen_addresses='' -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" start >/dev/null ||
  { cat "$dir/server.log" >&2; exit 1; }

echo "cloud tests: PostgreSQL (throw-away cluster in $dir)"
VUVI_CLOUD_TEST_PG="postgres://vuvi@localhost/postgres?host=$dir" node --test "${tests[@]}"
