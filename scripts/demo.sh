#!/usr/bin/env bash
# Runs the local distribution server and the setup as setup_12345.exe under Wine and takes a picture of every page
# it reaches, into BUILD_DIR/demo/*.png. Uses $DISPLAY when set (so you can watch),
# else a private Xvfb.
#
#   scripts/demo.sh BUILD_DIR
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
setup_exe=$build/bin/setup.exe
[ -f "$setup_exe" ] || { echo "demo: $setup_exe is missing (run make first)" >&2; exit 1; }

envdir=$build/demo-env
out=$build/demo
rm -rf "$out"
mkdir -p "$out"

if [ -n "${DISPLAY:-}" ]; then
  export TESTENV_DISPLAY=$DISPLAY
fi
trap '"$repo/scripts/testenv.sh" stop "$envdir"' EXIT
"$repo/scripts/testenv.sh" start "$envdir"

DEMO_REPO=$repo SETUP_EXE=$setup_exe SETUP_ARTIFACTS=$out PYTHONPATH=$repo/tests/gui PYTHONDONTWRITEBYTECODE=1 \
  "$repo/scripts/testenv.sh" exec "$envdir" python3 - <<'EOF'
import os
from pathlib import Path

import harness
from distserver import DistServer

repo = os.environ["DEMO_REPO"]

pictures = []


def keep(name, shot):
    pictures.append(shot.save(harness.artifact(name)))


server = DistServer(Path(repo) / "tools" / "distserver" / "catalog.json").start()
run = harness.SetupRun("setup_12345.exe").start()
try:
    window = run.main_window()
    run.wait_log(r"\[window\] shown")
    keep("01-install-page.png", window.shot())

    # The install button starts the stage chain on the progress page: the
    # download engine is fetched and the .NET package downloads through it.
    # Installing .NET is not part of this build yet, so the run stays there.
    window.click(300, 297)
    run.wait_log(r"\[download\] complete", timeout=60)
    run.wait_log(r"\[stage\] StageNetFxInstall", timeout=10)
    keep("02-progress-page.png", window.shot())
finally:
    run.kill()
    server.stop()

for path in pictures:
    print(path)
EOF
