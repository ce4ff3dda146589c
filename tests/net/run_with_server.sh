#!/usr/bin/env bash
# Runs a command while the local distribution server is up, then stops it.
#
#   run_with_server.sh [SERVER OPTIONS...] -- COMMAND...
#
# The server listens on a free loopback port unless --port is given; the
# command sees DISTSERVER_URL (http://127.0.0.1:PORT) and DISTSERVER_ROOT (the
# folder of the served files). RUN_WITH_SERVER_DIR keeps the server's root and
# log in that folder (default: a temporary folder, removed afterwards).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
server="$here/../../tools/distserver/server.py"

options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || { echo "usage: $0 [SERVER OPTIONS...] -- COMMAND..." >&2; exit 2; }

if [ -n "${RUN_WITH_SERVER_DIR:-}" ]; then
  work=$RUN_WITH_SERVER_DIR
  rm -rf "$work"
  mkdir -p "$work"
  keep=1
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/distserver-run.XXXXXX")
  keep=0
fi

# Options given to us come last, so they win over these defaults.
python3 "$server" --port 0 --port-file "$work/port" --root "$work/root" "${options[@]}" \
  </dev/null >"$work/server.log" 2>&1 &
pid=$!

stop_server() {
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  [ "$keep" = 1 ] || rm -rf "$work"
}
trap stop_server EXIT

for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/port" ]; then
  echo "run_with_server: the server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi

export DISTSERVER_URL="http://127.0.0.1:$(tr -d '\n' <"$work/port")"
export DISTSERVER_ROOT="$work/root"
"$@"
rc=$?
if [ "$rc" != 0 ]; then
  echo "run_with_server: command ended with $rc; server log:" >&2
  tail -n 40 "$work/server.log" >&2
fi
exit "$rc"
