#!/usr/bin/env bash
# ExtractArchive against UnRAR's own command-line tool under the same Wine, and
# against the native unrar command, on the same package, in one run.
#
#   bench/extract_bench.sh [BUILD_DIR]     (default: build; needs bench_extract
#                                           and unrar_tool built)
#
# Makes a RAR package of mixed data (incompressible noise, text, many small
# files) of at least 200 MB and extracts it BENCH_ROUNDS (5) times with each of
#   - bench_extract.exe under Wine (one ExtractArchive call, timed inside),
#   - unrar.exe under Wine: UnRAR's command-line tool built from the same
#     Debian source with the same compiler (the fair yardstick: same code
#     paths, same Wine),
#   - the native `unrar x`,
# first with everything pinned to BENCH_CPUS (default "0": one core), then
# unpinned. BENCH_KEEP=1 reuses a package made by an earlier run.
#
# Both Wine programs are timed from their start to their end as seen from here
# (the Wine process start is in both); against the native command, whose start
# costs nothing, ExtractArchive's own time is taken. Pinning matters under
# Wine: every file created costs several round trips to wineserver, and when
# wineserver sits on the other core each one crosses cores.
#
# Prints a summary on stderr, then one line per figure on stdout:
#   figure<TAB>value<TAB>peer<TAB>peer value<TAB>ratio<TAB>target
# Ratios compare the best rounds (medians are in the summary): on a shared
# machine single rounds vary a lot.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
rounds=${BENCH_ROUNDS:-5}
cpus=${BENCH_CPUS:-0}
ours_exe=$build/bin/bench_extract.exe
tool_exe=$build/bin/unrar.exe
for f in "$ours_exe" "$tool_exe"; do
  [ -f "$f" ] || { echo "extract_bench: $f is missing (cmake --build $build --target bench_extract unrar_tool)" >&2; exit 1; }
done
for tool in rar unrar python3 taskset wine; do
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
entries=$(unrar lb "$pkg" | wc -l)
echo "extract_bench: package $((pkg_bytes >> 20)) MiB, unpacked $((unpacked >> 20)) MiB, $entries entries" >&2
[ "$pkg_bytes" -ge 200000000 ] || { echo "extract_bench: package smaller than 200 MB" >&2; exit 1; }

# One Wine prefix for the run; ended however the script ends.
env_dir=$work/wine
bash "$repo/scripts/testenv.sh" start "$env_dir" >/dev/null 2>&1
trap 'bash "$repo/scripts/testenv.sh" stop "$env_dir"; rm -rf "$work/out"' EXIT
. "$env_dir/env"
to_win() { printf 'Z:%s' "$1" | tr / '\\'; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The prefix's wineserver follows the mode: pinned with the programs, or free.
wineserver_pids() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = wineserver ] || continue
    grep -qzx "WINEPREFIX=$WINEPREFIX" "$p/environ" 2>/dev/null && echo "${p#/proc/}"
  done
}
all_cpus=0-$(( $(nproc --all) - 1 ))
set_mode() {  # pinned | all
  local set=$all_cpus pid
  [ "$1" = pinned ] && set=$cpus
  for pid in $(wineserver_pids); do taskset -a -p -c "$set" "$pid" >/dev/null; done
  if [ "$1" = pinned ]; then run=(taskset -c "$cpus"); else run=(); fi
}

out=$work/out
fresh_out() { rm -rf "$out"; sync; }
files_of() { find "$out" -type f | wc -l; }
expected=

run_native() {
  fresh_out
  local t0; t0=$(now_ms)
  "${run[@]}" unrar x -idq -o+ "$pkg" "$out/"
  ms=$(( $(now_ms) - t0 ))
  expected=$(files_of)
  if [ ! -f "$work/native.sums" ]; then
    ( cd "$out" && find . -type f -print0 | sort -z | xargs -0 md5sum ) >"$work/native.sums"
  fi
}
run_tool() {
  fresh_out
  local t0; t0=$(now_ms)
  "${run[@]}" wine "$tool_exe" x -idq -o+ "$(to_win "$pkg")" "$(to_win "$out")\\" </dev/null
  ms=$(( $(now_ms) - t0 ))
  check_files unrar.exe
}
run_ours() {
  fresh_out
  local t0 line; t0=$(now_ms)
  line=$("${run[@]}" wine "$ours_exe" "$(to_win "$out")" "$(to_win "$pkg")" </dev/null | tr -d '\r')
  wall=$(( $(now_ms) - t0 ))
  case $line in ok\ *) ms=${line#ok } ;; *) echo "extract_bench: bench_extract said '$line'" >&2; exit 1 ;; esac
  check_files ExtractArchive
  if [ ! -f "$work/ours.checked" ]; then  # once: the same bytes as the native command
    ( cd "$out" && md5sum --quiet -c "$work/native.sums" ) >&2 \
      || { echo "extract_bench: ExtractArchive's files differ from unrar's" >&2; exit 1; }
    touch "$work/ours.checked"
  fi
}
check_files() {
  local n; n=$(files_of)
  [ "$n" -eq "$expected" ] || { echo "extract_bench: $1 left $n files, unrar $expected" >&2; exit 1; }
}

rm -f "$work/native.sums" "$work/ours.checked"
declare -A times
for mode in pinned all; do
  set_mode "$mode"
  for ((r = 1; r <= rounds; r++)); do
    # The native command first (it sets the expected file count); the two
    # Wine programs take turns at going first.
    if ((r % 2)); then order=(native tool ours); else order=(native ours tool); fi
    line="extract_bench: $mode round $r:"
    for who in "${order[@]}"; do
      "run_$who"
      times[$mode,$who]+="$ms "
      [ "$who" = ours ] && times[$mode,ours_wall]+="$wall "
      line+=" $who $ms ms"
    done
    echo "$line" >&2
  done
done

python3 - "$unpacked" "$cpus" "${times[pinned,native]}" "${times[pinned,tool]}" "${times[pinned,ours]}" \
  "${times[pinned,ours_wall]}" "${times[all,native]}" "${times[all,tool]}" "${times[all,ours]}" \
  "${times[all,ours_wall]}" <<'PY'
import statistics, sys
mb = int(sys.argv[1]) / 1e6
cpus = sys.argv[2]
series = [[int(v) for v in a.split()] for a in sys.argv[3:]]
modes = {"pinned": dict(zip(("native", "tool", "ours", "ours_wall"), series[:4])),
         "all": dict(zip(("native", "tool", "ours", "ours_wall"), series[4:]))}
def rate(ms):
    return mb / (max(ms, 1) / 1000)
names = {"native": "native unrar", "tool": "unrar.exe (Wine)", "ours": "ExtractArchive",
         "ours_wall": "bench_extract.exe (Wine)"}
print(f"Extraction of {mb:.0f} MB (MB/s of unpacked data; best / median of {len(series[0])} rounds)",
      file=sys.stderr)
for mode, t in modes.items():
    label = f"one core ({cpus})" if mode == "pinned" else "unpinned"
    print(f"  {label}:", file=sys.stderr)
    for key, ms in t.items():
        print(f"    {names[key]:26} {rate(min(ms)):7.1f} / {rate(statistics.median(ms)):7.1f}"
              f"   ({min(ms)} / {statistics.median(ms):.0f} ms)", file=sys.stderr)
for mode, t in modes.items():
    label = f"one core ({cpus})" if mode == "pinned" else "unpinned"
    ours, wall = rate(min(t["ours"])), rate(min(t["ours_wall"]))
    tool, native = rate(min(t["tool"])), rate(min(t["native"]))
    print(f"extraction under Wine, {label} (MB/s, whole process)\t{wall:.1f}\tunrar.exe\t{tool:.1f}"
          f"\t{wall / tool:.2f}\t>= 1.00")
    print(f"extraction, {label} (MB/s)\t{ours:.1f}\tnative unrar\t{native:.1f}\t{ours / native:.2f}\t>= 0.90")
PY
