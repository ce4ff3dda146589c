#!/usr/bin/env bash
# ExtractArchive against the unrar command on the same package, in one run.
#
#   bench/extract_bench.sh [BUILD_DIR]     (default: build; needs bench_extract built)
#
# Makes a RAR package of mixed data (incompressible noise, text, many small
# files) of at least 200 MB, extracts it with `unrar x` and with bench_extract
# under Wine, BENCH_ROUNDS (7) rounds each, and prints both throughputs in
# MB/s of unpacked data and the ratio ours/unrar (the median round is printed
# too: on a shared machine single rounds vary a lot). BENCH_KEEP=1 reuses a
# package made by an earlier run.
#
# Both peers run on the same CPUs, BENCH_CPUS (default "0": one core). Under
# Wine every file the library creates costs several round trips to wineserver;
# when wineserver lands on the other core each one crosses cores and a round
# takes up to twice as long, which measures the scheduler rather than us.
# BENCH_CPUS=all runs unpinned.
set -euo pipefail
cpus=${BENCH_CPUS:-0}
if [ "$cpus" != all ] && [ -z "${EXTRACT_BENCH_PINNED:-}" ]; then
  EXTRACT_BENCH_PINNED=1 exec taskset -c "$cpus" "$0" "$@"
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
rounds=${BENCH_ROUNDS:-7}
exe=$build/bin/bench_extract.exe
[ -f "$exe" ] || { echo "extract_bench: $exe is missing (cmake --build $build --target bench_extract)" >&2; exit 1; }
for tool in rar unrar python3; do
  command -v $tool >/dev/null || { echo "extract_bench: $tool is missing (run scripts/bootstrap.sh)" >&2; exit 1; }
done

work=$build/bench-extract
pkg=$work/package.rar
mkdir -p "$work"

make_package() {
  local src=$work/src
  rm -rf "$src" "$pkg"
  mkdir -p "$src"
  echo "extract_bench: generating data" >&2
  python3 - "$src" <<'PY'
import base64, os, random, sys
root = sys.argv[1]
rng = random.Random(2024)
def put(rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
# Incompressible: already-packed media and libraries.
for i in range(40):
    put(f"Data/blobs/blob{i:02}.bin", rng.randbytes(4 << 20))
# Partly compressible: base64 text of random bytes.
for i in range(20):
    put(f"Data/text/encoded{i:02}.txt", base64.encodebytes(rng.randbytes(3 << 20)))
# Highly compressible: logs and tables.
words = [b"emulator", b"service", b"install", b"android", b"package", b"frame", b"ok", b"error"]
for i in range(12):
    lines = []
    for n in range(110000):
        lines.append(b"%08d %s %s %d\n" % (n, rng.choice(words), rng.choice(words), rng.randrange(1 << 20)))
    put(f"Logs/log{i:02}.txt", b"".join(lines))
# Many small files in nested folders.
for i in range(1500):
    size = rng.randrange(2 << 10, 64 << 10)
    data = rng.randbytes(size // 2) + bytes(size - size // 2)
    put(f"Bin/lib{i % 15}/sub{i % 7}/file{i:04}.dat", data)
PY
  echo "extract_bench: packing with rar" >&2
  ( cd "$src" && rar a -idq -r "$pkg" Data Logs Bin )
  rm -rf "$src"
}

if [ "${BENCH_KEEP:-0}" != 1 ] || [ ! -f "$pkg" ]; then make_package; fi
pkg_bytes=$(stat -c %s "$pkg")
unpacked=$(unrar lt "$pkg" | awk '/^ +Size:/ {s += $2} END {print s}')
echo "extract_bench: package $((pkg_bytes >> 20)) MiB, unpacked $((unpacked >> 20)) MiB" >&2
[ "$pkg_bytes" -ge 200000000 ] || { echo "extract_bench: package smaller than 200 MB" >&2; exit 1; }

# One Wine prefix for the run; ended however the script ends.
env_dir=$work/wine
bash "$repo/scripts/testenv.sh" start "$env_dir" >/dev/null
trap 'bash "$repo/scripts/testenv.sh" stop "$env_dir"' EXIT
wine_run() { bash "$repo/scripts/testenv.sh" exec "$env_dir" wine "$@"; }
to_win() { printf 'Z:%s' "$1" | tr / '\\'; }

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
unrar_ms=(); ours_ms=()
out=$work/out
for ((r = 1; r <= rounds; r++)); do
  rm -rf "$out"; sync
  t0=$(now_ms)
  unrar x -idq -o+ "$pkg" "$out/"
  ms=$(( $(now_ms) - t0 ))
  expected=$(find "$out" -type f | wc -l)
  echo "extract_bench: round $r unrar $ms ms ($expected files)" >&2
  unrar_ms+=("$ms")

  rm -rf "$out"; sync
  line=$(wine_run "$exe" "$(to_win "$out")" "$(to_win "$pkg")" | tr -d '\r')
  case $line in ok\ *) ms=${line#ok } ;; *) echo "extract_bench: bench_extract said '$line'" >&2; exit 1 ;; esac
  files=$(find "$out" -type f | wc -l)
  echo "extract_bench: round $r ExtractArchive $ms ms ($files files)" >&2
  [ "$files" -eq "$expected" ] || { echo "extract_bench: ExtractArchive left $files files, unrar $expected" >&2; exit 1; }
  ours_ms+=("$ms")
done
rm -rf "$out"

python3 - "$unpacked" "${unrar_ms[*]}" "${ours_ms[*]}" <<'PY'
import os, statistics, sys
mb = int(sys.argv[1]) / 1e6
unrar = [int(v) for v in sys.argv[2].split()]
ours = [int(v) for v in sys.argv[3].split()]
def rate(ms):
    return mb / (ms / 1000)
for label, pick in (("best", min), ("median", statistics.median)):
    u, o = pick(unrar), pick(ours)
    print(f"{label:6} unrar {rate(u):7.1f} MB/s ({u:.0f} ms)  ExtractArchive {rate(o):7.1f} MB/s ({o:.0f} ms)"
          f"  ratio {rate(o) / rate(u):.2f}")
print(f"ratio ours/unrar {rate(min(ours)) / rate(min(unrar)):.2f}  (best rounds; target >= 0.80)")
print(f"cpus: {os.environ.get('BENCH_CPUS', '0')}")
PY
