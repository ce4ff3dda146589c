#!/usr/bin/env bash
# Runs the setup as setup_12345.exe under Wine and takes a picture of every page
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

SETUP_EXE=$setup_exe SETUP_ARTIFACTS=$out PYTHONPATH=$repo/tests/gui PYTHONDONTWRITEBYTECODE=1 \
  "$repo/scripts/testenv.sh" exec "$envdir" python3 - <<'EOF'
import harness

pictures = []


def keep(name, shot):
    pictures.append(shot.save(harness.artifact(name)))


run = harness.SetupRun("setup_12345.exe").start()
try:
    window = run.main_window()
    keep("01-install-page.png", window.shot())

    # No distribution server yet: the install button ends on the failure page.
    window.click(300, 297)
    box = harness.wait_message_box("警告")
    keep("02-no-network-warning.png", window.shot())
    box.ok()
    harness.wait_until(lambda: window.shot().count((210, 301, 390, 346),
                                                   lambda c: c != harness.WHITE) > 0,
                       10, what="the failure page")
    keep("03-failure-page.png", window.shot())
finally:
    run.kill()

for path in pictures:
    print(path)
EOF
