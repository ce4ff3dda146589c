#!/usr/bin/env bash
# Time to the setup's window for each way the distribution server can stall
# (bench/window_time.py), in a Wine prefix and Xvfb of its own.
#
#   bench/window_time.sh [BUILD_DIR]     (default: build; needs the setup built)
#
# Uses the setup's built-in server port 127.0.0.1:18080: keep it free meanwhile.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
setup_exe=$build/bin/setup.exe
[ -f "$setup_exe" ] || { echo "window_time: $setup_exe is missing (run make first)" >&2; exit 1; }

envdir=$build/bench-window-env
trap '"$repo/scripts/testenv.sh" stop "$envdir"' EXIT
"$repo/scripts/testenv.sh" start "$envdir"
SETUP_EXE=$setup_exe SETUP_ARTIFACTS=$build/bench-window PYTHONPATH=$repo/tests/gui PYTHONDONTWRITEBYTECODE=1 \
  "$repo/scripts/testenv.sh" exec "$envdir" python3 "$repo/bench/window_time.py"
