#!/usr/bin/env bash
# Builds uilib_demo, packs a demo skin and takes a screenshot of it.
#   UiLib/demo/run_demo.sh BUILD_DIR [DISPLAY] [OUT.png]
# Needs an X server on DISPLAY (default :91, e.g. `Xvfb :91 -screen 0 1024x768x24 &`)
# and a Wine prefix in $WINEPREFIX (default /tmp/uilib-demo-prefix). CJK text
# needs the prefix's FontSubstitutes to point the skin's faces at an installed font.
set -euo pipefail
build=$1
export DISPLAY=${2:-:91}
out=${3:-/tmp/uilib.png}
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${WINEPREFIX:-/tmp/uilib-demo-prefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

cmake --build "$build" --target uilib_demo -j2
work=$(mktemp -d)
python3 "$here/make_demo_skin.py" "$work/skin.zip"
exe=$(find "$build" -name uilib_demo.exe | head -n1)
wine "$exe" "$(winepath -w "$work/skin.zip")" demo.xml "$(winepath -w "$work/demo.log")" &
pid=$!
sleep 6
import -window root "$out"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
cat "$work/demo.log" 2>/dev/null || true
echo "screenshot: $out"
