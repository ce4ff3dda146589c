#!/usr/bin/env bash
# Checks the emulator package and lays out what its tests use:
#   make_fixtures.sh OUTDIR PACKAGES_DIR TEST...
# OUTDIR/pkg-TEST: player.rar unpacked with unrar, one copy per test (the tools
# write into their folder); OUTDIR/apk: APKs built with Debian's aapt from apk/
# sources.
set -euo pipefail
out=$1
packages=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
for tool in unrar aapt convert; do
  command -v "$tool" >/dev/null || { echo "make_fixtures: $tool is missing (run scripts/bootstrap.sh)" >&2; exit 1; }
done
framework=/usr/share/android-framework-res/framework-res.apk
[ -f "$framework" ] || { echo "make_fixtures: $framework is missing (android-framework-res)" >&2; exit 1; }

# Every name the package must hold, folders included, and nothing else.
expected=$(sort <<'LIST'
Engine
Engine/BlueStacks
Engine/BlueStacks/UserData
Engine/BlueStacks/UserData/Gadget
Engine/BlueStacks/UserData/Gadget/apps.json
Engine/BlueStacks/UserData/Library
Engine/BlueStacks/UserData/Library/Icons
Engine/BlueStacks/UserData/Library/My Apps
Engine/HD-ApkHandler.exe
Engine/HD-Hypervisor-amd64.sys
Engine/HD-Hypervisor-x86.sys
Engine/HD-LogRotatorService.exe
Engine/HD-Quit.exe
Engine/HD-RunApp.exe
Engine/HD-Service.exe
Engine/HD-UpdaterService.exe
Engine/Install.reg
Engine/readme.txt
LIST
)
listed=$(unrar lb "$packages/player.rar" | sort)
if [ "$listed" != "$expected" ]; then
  echo "player.rar does not hold what it should:" >&2
  diff <(echo "$expected") <(echo "$listed") >&2 || true
  exit 1
fi

rm -rf "$out"
mkdir -p "$out/apk"
for test in "$@"; do
  copy=pkg-$test
  mkdir -p "$out/$copy"
  unrar x -idq "$packages/player.rar" "$out/$copy/"
  [ -d "$out/$copy/Engine/BlueStacks/UserData/Library/My Apps" ] || { echo "unpacked $copy lacks My Apps" >&2; exit 1; }
  for exe in HD-RunApp HD-ApkHandler HD-Quit HD-Service; do
    head -c 2 "$out/$copy/Engine/$exe.exe" | grep -q MZ || { echo "$exe.exe is not a program" >&2; exit 1; }
  done
done
python3 - "$out/pkg-$1/Engine/BlueStacks/UserData/Gadget/apps.json" <<'PY'
import json, sys
assert json.load(open(sys.argv[1], encoding="utf-8")) == [], "apps.json is not an empty list"
PY

# APKs: launcher icons at two densities, so the densest one can be told apart.
build_apk() {
  local name=$1 src=$here/apk/$1 stage=$out/apk/$1.src
  mkdir -p "$stage/res"
  cp -r "$src/AndroidManifest.xml" "$stage/"
  [ -d "$src/res/values" ] && cp -r "$src/res/values" "$stage/res/"
  mkdir -p "$stage/res/mipmap-mdpi" "$stage/res/mipmap-xhdpi"
  convert -size 48x48 xc:'#c0392b' "PNG32:$stage/res/mipmap-mdpi/ic_launcher.png"
  convert -size 96x96 xc:'#e67e22' "PNG32:$stage/res/mipmap-xhdpi/ic_launcher.png"
  if [ ! -d "$stage/res/values" ]; then
    mkdir -p "$stage/res/values"
    printf '<resources><string name="app_name">Quiet Widget</string></resources>\n' >"$stage/res/values/strings.xml"
  fi
  aapt package -f -M "$stage/AndroidManifest.xml" -S "$stage/res" -I "$framework" -F "$out/apk/$name.apk" >/dev/null
}
build_apk lantern
build_apk nolauncher
cp "$out/apk/lantern.apk" "$out/apk/Lantern Quest copy.apk"
# The same game claiming package names no file name may carry (a separator,
# a way out of the icon folder): the package string rewritten in place.
python3 - "$out/apk" <<'PY'
import io, sys, zipfile
folder = sys.argv[1]
good = "org.sample.lanternquest"
for name, bad in [("slash_package", "org.sample/lanternquest"), ("dotdot_package", "..\\..\\..\\..\\lanternques")]:
    assert len(bad) == len(good)
    src = zipfile.ZipFile(f"{folder}/lantern.apk")
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = src.read(info)
            if info.filename == "AndroidManifest.xml":
                changed = data.replace(good.encode("utf-16-le"), bad.encode("utf-16-le"))
                changed = changed.replace(good.encode(), bad.encode())
                assert changed != data, "package name not found in the manifest"
                data = changed
            dst.writestr(info, data)
    open(f"{folder}/{name}.apk", "wb").write(out.getvalue())
PY
aapt dump badging "$out/apk/lantern.apk" | grep -q "launchable-activity: name='org.sample.lanternquest.MainActivity'"
