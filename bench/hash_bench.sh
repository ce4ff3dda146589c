#!/usr/bin/env bash
# SHA-256 throughput of the setup's implementation (sys/Sha256, under
# Wine) against the native sha256sum on the same 256 MiB file, warm in the page
# cache; best of BENCH_HASH_ROUNDS (3) each, same machine, same run.
#
#   bench/hash_bench.sh BUILD_DIR     (inside `scripts/testenv.sh exec DIR`)
#
# Prints a summary on stderr and one line on stdout:
#   figure<TAB>value<TAB>peer<TAB>peer value<TAB>ratio<TAB>target
set -euo pipefail
build=$(cd "$1" && pwd)
rounds=${BENCH_HASH_ROUNDS:-3}
dir=$build/bench-hash
mkdir -p "$dir"
file=$dir/data.bin
size=$((256 << 20))
if [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" != $size ]; then
  head -c $size /dev/urandom >"$file"
fi
cat "$file" >/dev/null

best_native=
for _ in $(seq "$rounds"); do
  t0=$(date +%s.%N)
  native=$(sha256sum "$file" | cut -d' ' -f1)
  t1=$(date +%s.%N)
  best_native=$(python3 -c "import sys; a=float(sys.argv[1]); b=sys.argv[2]; print(min(a, float(b)) if b else a)" \
                "$(echo "$t1 - $t0" | bc)" "$best_native")
done

read -r best_setup digest < <(wine "$build/bin/bench_sha256.exe" "Z:${file//\//\\}" "$rounds" | tr -d '\r')
if [ "$digest" != "$native" ]; then
  echo "hash_bench: the setup's digest $digest differs from sha256sum's $native" >&2
  exit 1
fi
python3 - "$size" "$best_setup" "$best_native" <<'PY'
import sys
size, setup, native = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
mib = size / 2**20
print(f"hash_bench: {mib:.0f} MiB: setup (under Wine) {setup:.3f} s = {mib / setup:.0f} MiB/s,"
      f" sha256sum {native:.3f} s = {mib / native:.0f} MiB/s", file=sys.stderr)
print(f"SHA-256 throughput (MiB/s)\t{mib / setup:.0f}\tsha256sum\t{mib / native:.0f}\t{native / setup:.2f}\t>= 0.80")
PY
