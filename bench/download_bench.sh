#!/usr/bin/env bash
# The download engine against curl on the same file from the local server, in
# one run.
#
#   bench/download_bench.sh [BUILD_DIR]   (default: build; needs bench_download
#                                          and download_engine built)
#
# Generates a file of BENCH_MB (300) MB of noise, serves it with
# tools/distserver/server.py, and downloads it BENCH_ROUNDS (7) times each
# with `curl -o` and through the engine under Wine (bench_download), in turns
# so that both see the same machine. Then one more engine download
# with the connection dropped at the middle, to count the bytes the server
# sends twice (from the resumed request's Range header). Last, the real
# setup.exe downloads the same file as a game package while its window shows
# the progress (bench/setup_cpu.py, on the setup's built-in port 18080), for
# its CPU time per MiB against curl's.
#
# Prints a human-readable summary, then one line per figure:
#   figure<TAB>value<TAB>peer<TAB>peer value<TAB>ratio<TAB>target
# Throughput compares the best rounds (the median is in the summary): on a
# shared machine single rounds vary a lot. BENCH_KEEP=1 reuses the file of an
# earlier run.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
rounds=${BENCH_ROUNDS:-7}
megabytes=${BENCH_MB:-300}
exe=$build/bin/bench_download.exe
dll=$build/bin/download_engine.dll
for f in "$exe" "$dll" "$build/bin/setup.exe" "$build/packages/xlsdk.rar"; do
  [ -f "$f" ] || { echo "download_bench: $f is missing (cmake --build $build --target bench_download setup)" >&2; exit 1; }
done
for tool in curl python3 wine; do
  command -v $tool >/dev/null || { echo "download_bench: $tool is missing (run scripts/bootstrap.sh)" >&2; exit 1; }
done
[ "$megabytes" -ge 200 ] || { echo "download_bench: BENCH_MB below 200" >&2; exit 1; }

work=$build/bench-download
root=$work/root
out=$work/out
mkdir -p "$root" "$out"
file=$root/payload.bin
bytes=$((megabytes * 1000 * 1000))
if [ "${BENCH_KEEP:-0}" != 1 ] || [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" != "$bytes" ]; then
  echo "download_bench: generating $megabytes MB" >&2
  head -c "$bytes" /dev/urandom >"$file.part"
  mv "$file.part" "$file"
fi

# The server and one Wine prefix for the run; both ended however the script ends.
env_dir=$work/wine
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  bash "$repo/scripts/testenv.sh" stop "$env_dir" || true
  rm -rf "$out"
}
trap cleanup EXIT
rm -f "$work/port"
python3 "$repo/tools/distserver/server.py" --port 0 --port-file "$work/port" --root "$root" --quiet \
  </dev/null >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "download_bench: the server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
base=http://127.0.0.1:$(tr -d '\n' <"$work/port")
url=$base/files/payload.bin
bash "$repo/scripts/testenv.sh" start "$env_dir" >/dev/null 2>&1
to_win() { printf 'Z:%s' "$1" | tr / '\\'; }
engine_get() {  # prints "ms transferred"
  local line
  line=$(bash "$repo/scripts/testenv.sh" exec "$env_dir" wine "$exe" "$(to_win "$dll")" "$url" "$(to_win "$out")\\" \
         engine.bin | tr -d '\r')
  case $line in
    ok\ *) set -- $line; echo "$2 $4" ;;
    *) echo "download_bench: bench_download said '$line'" >&2; exit 1 ;;
  esac
}
same_file() {
  cmp -s "$1" "$file" || { echo "download_bench: $1 differs from the served file" >&2; exit 1; }
}

curl_once() {
  rm -f "$out"/*; sync
  ms=$(curl -s -o "$out/curl.bin" -w '%{time_total}' "$url" | awk '{printf "%d", $1 * 1000}')
  [ "$r" = 1 ] && same_file "$out/curl.bin"
  curl_ms+=("$ms")
}
engine_once() {
  rm -f "$out"/*; sync
  result=$(engine_get)
  [ "$r" = 1 ] && same_file "$out/engine.bin"
  engine_ms+=("${result% *}")
}
curl_ms=(); engine_ms=()
for ((r = 1; r <= rounds; r++)); do
  # Either goes first in turn: neither always finds the other's traces.
  if ((r % 2)); then curl_once; engine_once; else engine_once; curl_once; fi
  echo "download_bench: round $r curl ${curl_ms[-1]} ms, engine ${engine_ms[-1]} ms" >&2
done

# A drop at the middle: the engine resumes with a range; the bytes between the
# range's start and the drop are the ones sent twice.
rm -f "$out"/*
half=$((bytes / 2))
curl -sf -o /dev/null "$base/__stats?path=/files/payload.bin&clear=1"
curl -sf -o /dev/null "$base/__control?path=/files/payload.bin&drop_after=$half&count=1"
result=$(engine_get)
transferred=${result#* }
same_file "$out/engine.bin"
stats=$(curl -sf "$base/__stats?path=/files/payload.bin")
resumed=$(python3 -c '
import json, re, sys
last = json.loads(sys.argv[1])["last"] or {}
ranges = [v for k, v in last.get("headers", []) if k.lower() == "range"]
m = re.match(r"bytes=(\d+)-", ranges[0]) if ranges else None
print(m.group(1) if m else -1)' "$stats")
[ "$resumed" -ge 0 ] || { echo "download_bench: the request after the drop asked for no range" >&2; exit 1; }
refetched=$((half - resumed))

cpu_line=$(bash "$repo/scripts/testenv.sh" exec "$env_dir" python3 "$repo/bench/setup_cpu.py" "$build" "$file")

python3 - "$bytes" "$rounds" "${curl_ms[*]}" "${engine_ms[*]}" "$refetched" "$transferred" <<'PY'
import statistics, sys
size, rounds = int(sys.argv[1]), int(sys.argv[2])
curl = [int(v) for v in sys.argv[3].split()]
engine = [int(v) for v in sys.argv[4].split()]
refetched, transferred = int(sys.argv[5]), int(sys.argv[6])
mb = size / 1e6
def rate(ms):
    return mb / (max(ms, 1) / 1000)
print(f"Download engine against curl: {mb:.0f} MB from the local server, {rounds} rounds each")
for label, pick in (("best", min), ("median", statistics.median)):
    c, e = pick(curl), pick(engine)
    print(f"  {label:6} curl {rate(c):7.1f} MB/s ({c:.0f} ms)  engine {rate(e):7.1f} MB/s ({e:.0f} ms)"
          f"  ratio {rate(e) / rate(c):.2f}")
print(f"  drop at the middle: resumed with {refetched} bytes sent again;"
      f" the engine received {transferred - size} bytes twice")
limit = 1 << 20
print("download throughput (MB/s)\t%.1f\tcurl\t%.1f\t%.2f\t>= 0.95"
      % (rate(min(engine)), rate(min(curl)), rate(min(engine)) / rate(min(curl))))
print("bytes sent again after a drop at the middle\t%d\t1 MiB\t%d\t%.2f\t< 1.00"
      % (refetched, limit, refetched / limit))
PY
echo "$cpu_line"
