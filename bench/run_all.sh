#!/usr/bin/env bash
# Every benchmark under bench/, then one table of their figures:
#
#   bench/run_all.sh [BUILD_DIR]      (`make bench` builds what they need first)
#
# Each benchmark prints its own summary on stderr (shown as it runs) and one
# line per figure on stdout:
#   figure<TAB>value<TAB>peer<TAB>peer value<TAB>ratio<TAB>target
# Those lines are collected here and printed together at the end. A benchmark
# that fails is named in the table; the others still run.
#
# The runs that take the setup's built-in server port 127.0.0.1:18080 get a
# network of their own where the system allows it (as root): Wine's sockets
# are made by its wineserver, so the whole Wine environment runs in it, and
# another developer's run on the same port neither waits for nor hears from
# this one. Elsewhere they wait while the port is held.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
lines=$build/bench-table.txt
: >"$lines"
failed=()
started=$(date +%s)

run() {  # run NAME COMMAND...
  local name=$1 out rc
  shift
  echo "== $name" >&2
  out=$("$@")
  rc=$?
  printf '%s\n' "$out" | grep -P '^[^\t]+(\t[^\t]*){5}$' >>"$lines"
  [ $rc -eq 0 ] || failed+=("$name (exit $rc)")
}

own_network() {  # own_network COMMAND...
  if [ "$(id -u)" = 0 ] && command -v ip >/dev/null && unshare -n true 2>/dev/null; then
    unshare -n bash -c 'ip link set lo up && "$@"' own_network "$@"
  else
    "$@"
  fi
}

# In a Wine prefix and X display of their own.
in_env() {  # in_env NAME COMMAND...
  local name=$1 env_dir=$build/bench-env/$1 rc
  shift
  bash "$repo/scripts/testenv.sh" start "$env_dir" >/dev/null 2>&1 || { echo "run_all: no Wine environment" >&2; return 1; }
  bash "$repo/scripts/testenv.sh" exec "$env_dir" "$@"
  rc=$?
  bash "$repo/scripts/testenv.sh" stop "$env_dir" >/dev/null 2>&1
  return $rc
}
export repo build
export -f in_env

run size python3 "$repo/bench/size_table.py" "$build"
run extraction bash "$repo/bench/extract_bench.sh" "$build"
run download own_network bash "$repo/bench/download_bench.sh" "$build"
run window own_network in_env window python3 "$repo/bench/window_start.py" "$build"
# One whole installation on a clean machine of the end-to-end roads (tests/e2e).
run hash in_env hash bash "$repo/bench/hash_bench.sh" "$build"
run road own_network in_env road bash -c 'python3 "$1/tests/e2e/prefixes.py" prepare "$3/clean64" >&2 &&
  E2E_DIR=$3 python3 "$1/bench/install_road.py" "$2"' road "$repo" "$build" "$build/bench-env/road/machines"
# The same road with every package's hash and without.
run hash-road own_network in_env hash-road bash -c 'python3 "$1/tests/e2e/prefixes.py" prepare "$3/clean64" >&2 &&
  E2E_DIR=$3 python3 "$1/bench/hash_road.py" "$2"' hash-road "$repo" "$build" "$build/bench-env/hash-road/machines"
# The window's answers while an installation with a 256 MiB emulator package runs.
run responsive own_network in_env responsive bash -c 'python3 "$1/tests/e2e/prefixes.py" prepare "$3/clean64" >&2 &&
  E2E_DIR=$3 python3 "$1/bench/responsive_road.py" "$2"' responsive "$repo" "$build" "$build/bench-env/responsive/machines"

python3 - "$lines" "$(( $(date +%s) - started ))" "${failed[@]}" <<'PY'
import sys
rows = [line.split("\t") for line in open(sys.argv[1], encoding="utf-8").read().splitlines() if line]
seconds, failed = int(sys.argv[2]), sys.argv[3:]
head = ["figure", "value", "peer", "peer value", "ratio", "target"]
widths = [max(len(r[i]) for r in rows + [head]) for i in range(6)]
def show(row):
    return "  ".join(cell.ljust(widths[i]) if i in (0, 2, 5) else cell.rjust(widths[i])
                     for i, cell in enumerate(row))
print()
print(show(head))
print("  ".join("-" * w for w in widths))
for row in rows:
    print(show(row))
for name in failed:
    print(f"(no figures from {name})")
print(f"\nbenchmarks ran {seconds // 60} min {seconds % 60} s")
PY
[ ${#failed[@]} -eq 0 ]
