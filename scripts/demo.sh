#!/usr/bin/env bash
# The demo: a fresh Wine prefix, the local distribution server with the demo
# catalog, and the setup as setup_12345.exe.
#
#   scripts/demo.sh BUILD_DIR
#
# With $DISPLAY set the setup opens there and you drive it; the demo ends when
# its window closes. Without one it runs on a private Xvfb, clicks through the
# whole installation, saves a picture of every page to BUILD_DIR/demo/ and
# exits 0 only when the finish page was reached and the game's start recorded.
# Everything it started is stopped at the end, also on Ctrl+C.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
setup_exe=$build/bin/setup.exe
for needed in "$setup_exe" "$build/packages/player.rar" "$build/packages/games/frogexpress.apk"; do
  [ -f "$needed" ] || { echo "demo: $needed is missing (run make first)" >&2; exit 1; }
done

envdir=$build/demo-env
out=$build/demo
rm -rf "$out"
mkdir -p "$out"

mode=()
if [ -n "${DISPLAY:-}" ]; then
  export TESTENV_DISPLAY=$DISPLAY
  mode=(--watch)
fi
stop() { "$repo/scripts/testenv.sh" stop "$envdir" >/dev/null 2>&1 || true; }
trap stop EXIT
trap 'stop; exit 130' INT TERM
"$repo/scripts/testenv.sh" start "$envdir"

SETUP_EXE=$setup_exe SETUP_ARTIFACTS=$out SETUP_PACKAGES=$build/packages PYTHONDONTWRITEBYTECODE=1 \
  "$repo/scripts/testenv.sh" exec "$envdir" python3 "$repo/scripts/demo_drive.py" "${mode[@]}"
