#!/usr/bin/env bash
# Runs every fuzz target for SECONDS, each from its seeds plus what earlier
# runs found, and prints one line per target: runs and faults.
#   run_fuzz.sh BIN_DIR OUT_DIR SECONDS
# A fault is kept as OUT_DIR/faults/TARGET/crash-* (its reproducer: run the
# target with that file as its argument); the script then exits 1.
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: $0 BIN_DIR OUT_DIR SECONDS" >&2; exit 2; }
bin=$1 out=$2 seconds=$3
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
targets=("$bin"/fuzz_*)
[ ${#targets[@]} -gt 0 ] || { echo "run_fuzz: no fuzz targets in $bin" >&2; exit 2; }
status=0
printf '%-22s %12s %7s\n' target runs faults
for exe in "${targets[@]}"; do
  name=$(basename "$exe")
  corpus=$out/corpus/$name faults=$out/faults/$name
  mkdir -p "$corpus" "$faults"
  log=$out/$name.log
  # UBSan reports stop the run like a crash; leaks count as faults.
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$faults/" "$corpus" "$here/seeds/$name" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  found=$(ls "$faults" | wc -l)
  printf '%-22s %12s %7s\n' "$name" "${runs:-?}" "$found"
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    echo "  $name failed (exit $rc); log: $log; reproducers: $faults" >&2
    grep -m5 -E 'ERROR|runtime error|SUMMARY' "$log" >&2
  fi
done
exit $status
