#!/usr/bin/env bash
# Runs a command while three https servers are up (the local distribution
# server, each with one certificate from make_certs.sh), with the tests'
# certificate authority trusted on the Wine machine first.
#
#   run_with_tls_servers.sh CERTS TRUST_ROOT_EXE WORK -- COMMAND...
#
# The command sees TLS_GOOD_PORT, TLS_EXPIRED_PORT, TLS_UNKNOWN_PORT (servers
# named "localhost") and TLS_ROOT (the Unix folder all three serve under /files/).
set -uo pipefail

certs=$1 trust=$2 work=$3
shift 3
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "usage: $0 CERTS TRUST_ROOT_EXE WORK -- COMMAND..." >&2; exit 2; }
server="$(cd "$(dirname "$0")" && pwd)/../../tools/distserver/server.py"

rm -rf "$work"
mkdir -p "$work/root"
pids=()
stop_servers() {
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}
trap stop_servers EXIT

for name in good expired unknown; do
  python3 "$server" --port 0 --port-file "$work/$name.port" --root "$work/root" --packages "$work/root" \
    --tls-cert "$certs/$name.pem" --tls-key "$certs/$name.key" --host-name localhost \
    </dev/null >"$work/$name.log" 2>&1 &
  pids+=($!)
  # One after another: they share the root, where each creates the catalog's icons.
  for _ in $(seq 100); do
    [ -s "$work/$name.port" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/$name.port" ]; then
    echo "run_with_tls_servers: the $name server did not start:" >&2
    cat "$work/$name.log" >&2
    exit 1
  fi
  export "TLS_$(echo "$name" | tr a-z A-Z)_PORT=$(tr -d '\n' <"$work/$name.port")"
done
export TLS_ROOT="$work/root"

if ! wine "$trust" "Z:$(echo "$certs/ca.pem" | tr / '\\')"; then
  echo "run_with_tls_servers: the test authority could not be trusted" >&2
  exit 1
fi
"$@"
rc=$?
if [ "$rc" != 0 ]; then
  for name in good expired unknown; do
    echo "run_with_tls_servers: $name server's log:" >&2
    tail -n 20 "$work/$name.log" >&2
  done
fi
exit "$rc"
