#!/usr/bin/env bash
# Debian's aapt on every fixture APK, for the parser to read what the real
# tool prints: debian_badging.sh APKDIR OUTDIR writes OUTDIR/<apk path>.txt.
set -euo pipefail
apks=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
command -v aapt >/dev/null || { echo "debian_badging: aapt is missing (run scripts/bootstrap.sh)" >&2; exit 1; }
cd "$apks"
find . -name '*.apk' -print0 | while IFS= read -r -d '' apk; do
  mkdir -p "$out/$(dirname "$apk")"
  aapt dump badging "$apk" >"$out/$apk.txt" 2>/dev/null || true
done
